// Stands in for a tunnel engine in the daemon's tests. Started as
// "standin_engine run -c CONFIG" (sing-box's command line) or
// "standin_engine -c CONFIG" (Xray's); what it does is steered by words in
// the configuration file:
//   STANDIN_IGNORE_TERM        ignore SIGTERM (only SIGKILL ends it)
//   STANDIN_OUTLIVE_PARENT     clear the signal it is to get when its
//                              parent ends, as an engine that resets it
//                              would
//   STANDIN_DIE_AFTER_MS=<n>   exit with status 3 after n ms
//   STANDIN_PRINT=<text>       print the text (up to the next quote, comma or
//                              line end) as one line
//   STANDIN_BAD_UTF8           print a chunk that is not UTF-8
//   STANDIN_SPLIT_UTF8         print two Cyrillic lines in three pieces cut
//                              inside characters, each piece its own chunk,
//                              the last line without a line feed
//   STANDIN_CYRILLIC_LINES=<n> print n numbered Cyrillic lines in writes of
//                              odd sizes that cut lines and characters
//   STANDIN_LISTEN_TCP=<port>  accept TCP connections on 127.0.0.1:port, as
//                              Xray's local SOCKS port and the own proxy
//                              server's port do
//   STANDIN_LISTEN_UDP=<port>  hold UDP port on 127.0.0.1, as the own
//                              WireGuard server does
//   STANDIN_PRINT_CONFIG       print the configuration it got as one line,
//                              "standin engine config: " and the text with
//                              its line breaks as blanks
// It always prints "standin engine started pid=<pid>", writes its pid
// to "standin-engine.pid" and the configuration it got, byte for byte, to
// "standin-got-<name of the configuration file>" in its working folder,
// then stays up.
// Started as "standin_engine x25519" (Xray's key pair) it prints
// "Private key: <key>" and "Public key: <key>"; as "standin_engine generate
// wg-keypair" (sing-box's) "PrivateKey: <key>" and "PublicKey: <key>"; each
// time a fresh pair, and exits. With STANDIN_KEYGEN=bad in its environment
// the lines carry no ":", so no key can be read from them.
// Started as "standin_engine version" it prints an empty line, its version
// line and one more line to standard error, and exits with status 0. When
// a file "standin-version-hangs" lies next to the executable it instead
// starts a helper process that shares its output, writes both pids to
// "standin-version-<pid>.pids" there, and neither ever ends by itself. The
// key commands do the same with "standin-keygen-hangs" (pids in
// "standin-keygen-<pid>.pids").

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void say(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Straight to the descriptor, so each piece leaves in a write of its own.
void writeRaw(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void sleepForEver()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Hangs with a helper process when "standin-<query>-hangs" lies next to
// the executable self; returns otherwise.
void hangWhenAsked(const std::string& self, const std::string& query)
{
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    if (!std::ifstream(folder + "standin-" + query + "-hangs"))
        return;
    const pid_t helper = ::fork();
    if (helper == 0)
        sleepForEver();
    std::ofstream(folder + "standin-" + query + "-" + std::to_string(::getpid()) + ".pids")
        << ::getpid() << " " << helper << "\n";
    sleepForEver();
}

int version(const std::string& self)
{
    hangWhenAsked(self, "version");
    say("\nStandin 0.0.1 (stand-in engine)\n");
    std::fputs("built for tests\n", stderr);
    return 0;
}

// 32 random bytes in base64, the form both engines print keys in.
std::string randomKey()
{
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string key;
    for (int i = 0; i < 43; ++i)
        key.push_back(kAlphabet[static_cast<unsigned char>(random.get()) % 64]);
    return key + "=";
}

int printKeyPair(const std::string& self, const std::string& privateName, const std::string& publicName)
{
    hangWhenAsked(self, "keygen");
    const char* mode = std::getenv("STANDIN_KEYGEN");
    const std::string separator = mode && std::string(mode) == "bad" ? " " : ": ";
    say(privateName + separator + randomKey() + "\n" + publicName + separator + randomKey() + "\n");
    return 0;
}

void printSplitUtf8()
{
    // "первая строка\nвторая строка" cut inside the "к" of the first line
    // and inside the "в" of the second.
    const std::string text = "первая строка\nвторая строка";
    const std::size_t firstCut = text.find("ка\n") + 1;
    const std::size_t secondCut = text.find("вторая") + 1;
    writeRaw(text.substr(0, firstCut));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    writeRaw(text.substr(firstCut, secondCut - firstCut));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    writeRaw(text.substr(secondCut));
}

void printCyrillicLines(long count)
{
    std::string all;
    for (long i = 0; i < count; ++i)
        all += "строка номер " + std::to_string(i) + "\n";
    // 4093 is odd, so the cuts fall inside two-byte letters again and again.
    for (std::size_t at = 0; at < all.size(); at += 4093)
        writeRaw(all.substr(at, std::min<std::size_t>(4093, all.size() - at)));
}

// Holds a UDP port; a port that cannot be bound is reported and the engine
// stays up without it. The socket stays open for the engine's life.
void holdUdp(long port)
{
    const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        say("standin engine could not hold udp 127.0.0.1:" + std::to_string(port) + "\n");
        return;
    }
    say("standin engine holding udp 127.0.0.1:" + std::to_string(port) + "\n");
}

// Accepts and closes connections on a thread of its own; a port that cannot
// be bound is reported and the engine stays up without it.
void listenTcp(long port)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(server, 16) != 0) {
        say("standin engine could not listen on 127.0.0.1:" + std::to_string(port) + "\n");
        return;
    }
    say("standin engine listening on 127.0.0.1:" + std::to_string(port) + "\n");
    std::thread([server] {
        for (;;) {
            const int client = ::accept(server, nullptr, nullptr);
            if (client >= 0)
                ::close(client);
        }
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "version")
        return version(argv[0]);
    if (argc == 2 && std::string(argv[1]) == "x25519")
        return printKeyPair(argv[0], "Private key", "Public key");
    if (argc == 3 && std::string(argv[1]) == "generate" && std::string(argv[2]) == "wg-keypair")
        return printKeyPair(argv[0], "PrivateKey", "PublicKey");
    std::string config;
    const char* configPath = nullptr;
    if (argc >= 4 && std::string(argv[1]) == "run" && std::string(argv[2]) == "-c")
        configPath = argv[3];
    else if (argc >= 3 && std::string(argv[1]) == "-c")
        configPath = argv[2];
    if (configPath) {
        std::ifstream in(configPath, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        config = all.str();
    }
    if (config.find("STANDIN_IGNORE_TERM") != std::string::npos)
        std::signal(SIGTERM, SIG_IGN);
    if (config.find("STANDIN_OUTLIVE_PARENT") != std::string::npos) {
        ::prctl(PR_SET_PDEATHSIG, 0);
        // Its output pipe dies with the parent: a line written after that
        // must not end it (the test kills the parent as soon as the pid
        // file is there, which can be before the first line).
        std::signal(SIGPIPE, SIG_IGN);
    }

    if (configPath) {
        const std::string name = configPath;
        std::ofstream("standin-got-" + name.substr(name.rfind('/') + 1), std::ios::binary) << config;
    }
    std::ofstream("standin-engine.pid") << ::getpid() << "\n";
    say("standin engine started pid=" + std::to_string(::getpid()) + "\n");
    if (config.find("STANDIN_PRINT_CONFIG") != std::string::npos) {
        std::string oneLine = config;
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        say("standin engine config: " + oneLine + "\n");
    }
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
    if (config.find("STANDIN_SPLIT_UTF8") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        printSplitUtf8();
    }
    if (const std::size_t at = config.find("STANDIN_CYRILLIC_LINES="); at != std::string::npos)
        printCyrillicLines(std::atol(config.c_str() + at + 23));
    if (const std::size_t at = config.find("STANDIN_LISTEN_TCP="); at != std::string::npos)
        listenTcp(std::atol(config.c_str() + at + 19));
    if (const std::size_t at = config.find("STANDIN_LISTEN_UDP="); at != std::string::npos)
        holdUdp(std::atol(config.c_str() + at + 19));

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
