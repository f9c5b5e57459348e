// Stands in for a tunnel engine in the daemon's tests. Started as
// "standin_engine run -c CONFIG"; what it does is steered by words in the
// configuration file:
//   STANDIN_IGNORE_TERM        ignore SIGTERM (only SIGKILL ends it)
//   STANDIN_DIE_AFTER_MS=<n>   exit with status 3 after n ms
//   STANDIN_PRINT=<text>       print the text (up to the next quote, comma or
//                              line end) as one line
//   STANDIN_BAD_UTF8           print a chunk that is not UTF-8
// It always prints "standin engine started pid=<pid>" and writes its pid
// to "standin-engine.pid" in its working folder, then stays up.
// Started as "standin_engine version" it prints an empty line, its version
// line and one more line to standard error, and exits with status 0.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

void say(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "version") {
        say("\nStandin 0.0.1 (stand-in engine)\n");
        std::fputs("built for tests\n", stderr);
        return 0;
    }
    std::string config;
    if (argc >= 4) {
        std::ifstream in(argv[3], std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        config = all.str();
    }
    if (config.find("STANDIN_IGNORE_TERM") != std::string::npos)
        std::signal(SIGTERM, SIG_IGN);

    std::ofstream("standin-engine.pid") << ::getpid() << "\n";
    say("standin engine started pid=" + std::to_string(::getpid()) + "\n");
    if (const char* asset = std::getenv("XRAY_LOCATION_ASSET"))
        say(std::string("asset folder ") + asset + "\n");
    for (std::size_t at = config.find("STANDIN_PRINT="); at != std::string::npos;
         at = config.find("STANDIN_PRINT=", at + 1)) {
        const std::size_t from = at + 14;
        const std::size_t to = config.find_first_of("\",\n", from);
        say(config.substr(from, to == std::string::npos ? std::string::npos : to - from) + "\n");
    }
    if (config.find("STANDIN_BAD_UTF8") != std::string::npos) {
        // A pause first, so the bad bytes arrive as a chunk of their own.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        say("bad \xC3\x28 bytes\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        say("after the bad bytes\n");
    }

    long dieAfter = -1;
    if (const std::size_t at = config.find("STANDIN_DIE_AFTER_MS="); at != std::string::npos)
        dieAfter = std::atol(config.c_str() + at + 21);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (dieAfter >= 0 && std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(dieAfter))
            return 3;
    }
}
