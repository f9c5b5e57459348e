#include "tests/daemon/support/daemon_test_support.h"

#include "daemon/child_process.h"
#include "daemon/framing.h"
#include "daemon/path_confinement.h"
#include "daemon/port_check.h"
#include "tests/support/test_paths.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orbvane::daemon::test {

SupportDir::SupportDir()
{
    // An array and not a pointer to a literal, because mkdtemp() writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/orbvane-daemon-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    _root = pattern;
    _paths.supportDir = _root + "/support";
    std::string error;
    _folder = SupportFolder::open(_paths, error);
    if (!_folder)
        throw std::runtime_error(error);
}

// The error_code form keeps a failed removal from throwing out of a destructor.
SupportDir::~SupportDir()
{
    std::error_code ec;
    std::filesystem::remove_all(_root, ec);
}

void SupportDir::installStandInEngine() const
{
    installStandInEngine("sing-box");
}

// Each folder gets its own copy, so a test can delete or replace its engine without touching the
// built one. Installing again under the same name overwrites the copy.
void SupportDir::installStandInEngine(const std::string& name) const
{
    const std::string path = _paths.binDir() + "/" + name;
    std::filesystem::copy_file(standInEnginePath(), path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
}

std::string standInEnginePath()
{
    return orbvane::test::buildDir() + "/bin/test-engines/standin_engine";
}

SocketPair::SocketPair()
{
    int fds[2];
    // Close-on-exec keeps both ends out of launched programs; an inherited writer would hold back
    // the end of stream after closeWriter().
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
        reader = fds[0];
        writer = fds[1];
    }
}

SocketPair::~SocketPair()
{
    closeWriter();
    ::close(reader);
}

// May be called repeatedly: the -1 stops the destructor from closing a descriptor number that has
// since been given to something else.
void SocketPair::closeWriter()
{
    if (writer >= 0)
        ::close(writer);
    writer = -1;
}

// Four bytes in the machine's own byte order. The length is not tied to a payload, so a test can
// announce more or less than it sends.
std::string frameHeader(std::uint32_t length)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

bool portFreeForServers(int port)
{
    return portFree(port, PortProtocol::Tcp) && portFree(port, PortProtocol::Udp);
}

int freePort()
{
    // Ports the kernel hands out for the wildcard address may still be held
    // on one address for UDP, or for TCP on an address besides the
    // loopback one: those are passed over.
    for (int attempt = 0;; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed port asks the kernel to choose one, and getsockname() reads the choice back.
        // The socket is closed before the checks, which would otherwise find the port taken by
        // this very function.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        const int port = ntohs(address.sin_port);
        // The last try, number 1001, returns its port whatever the check says, so the loop ends.
        if ((port > 0 && portFreeForServers(port)) || attempt == 1000)
            return port;
    }
}

// Signal 0 only asks whether the process exists. One that has ended but was not yet collected by
// its parent still exists, so state Z is counted as dead.
bool processAlive(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself contain ")" or blanks, so the last one
    // is searched for. In "12 (a) b) Z" the state is two characters after it.
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.size() < close + 3 || stat[close + 2] != 'Z';
}

// A file that is missing or cannot be opened gives an empty text, just like an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Returns 0 when stat() fails. The mask drops the file type: 0100600 becomes 0600.
unsigned fileMode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Tests the condition at least once, even with a zero timeout, and once more at the deadline to
// catch a change made since the last look.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs nothing: path and arguments are stored as one list, and the same fixed result comes back
// for every command.
CommandResult RecordingRunner::run(const std::string& path, const std::vector<std::string>& args,
                                   const std::optional<std::string>&)
{
    std::lock_guard guard(_mutex);
    std::vector<std::string> call{path};
    call.insert(call.end(), args.begin(), args.end());
    _calls.push_back(call);
    return {true, 0, {}, {}};
}

std::vector<std::vector<std::string>> RecordingRunner::calls() const
{
    std::lock_guard guard(_mutex);
    return _calls;
}

void FakePathWatch::start(std::function<void()> onChange)
{
    std::lock_guard guard(_mutex);
    _onChange = std::move(onChange);
}

// Taking the mutex makes stop() wait for a fire() under way on another thread; afterwards the
// handler is not called until the next start().
void FakePathWatch::stop()
{
    std::lock_guard guard(_mutex);
    _onChange = nullptr;
}

void FakePathWatch::fire()
{
    // Held across the call, as a real watch's stop() waits for its handler.
    std::lock_guard guard(_mutex);
    if (_onChange)
        _onChange();
}

bool FakePathWatch::watching() const
{
    std::lock_guard guard(_mutex);
    return static_cast<bool>(_onChange);
}

std::optional<PhysicalNetwork> FakeNetworkProbe::current()
{
    std::lock_guard guard(_mutex);
    return _network;
}

void FakeNetworkProbe::set(std::optional<PhysicalNetwork> network)
{
    std::lock_guard guard(_mutex);
    _network = std::move(network);
}

Client::Client(const std::string& socketPath)
{
    _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and one byte is left out, so the path stays terminated; a longer one
    // is cut.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(_fd);
        _fd = -1;
    }
}

Client::~Client()
{
    close();
}

void Client::close()
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
}

void Client::send(const std::string& payload)
{
    writeFrame(_fd, payload);
}

void Client::sendRaw(const std::string& bytes)
{
    writeAll(_fd, bytes);
}

// The timeout covers only the wait for the first bytes. With _fd at -1 poll() ignores the entry,
// so the call waits out its time and gives nothing.
std::optional<std::string> Client::next(std::chrono::milliseconds timeout)
{
    pollfd pfd{.fd = _fd, .events = POLLIN, .revents = 0};
    if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;
    return readFrame(_fd);
}

// The first frame that does not begin with "EV\n" counts as the answer; pushes before it are
// queued for nextPush(). The deadline is fixed once, so a stream of pushes cannot prolong the
// wait.
std::optional<std::string> Client::request(const std::string& payload, std::chrono::milliseconds timeout)
{
    send(payload);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps a negative value from poll(), which would take it as waiting without limit.
        // Less than a millisecond left is cut to 0 and counts as over.
        if (left.count() <= 0)
            return std::nullopt;
        auto frame = next(left);
        if (!frame || frame->rfind("EV\n", 0) != 0)
            return frame;
        _pushes.push_back(*frame);
    }
}

// Queued pushes come first, oldest first. After that the next frame is returned whatever it is, an
// answer included.
std::optional<std::string> Client::nextPush(std::chrono::milliseconds timeout)
{
    if (!_pushes.empty()) {
        auto push = _pushes.front();
        _pushes.pop_front();
        return push;
    }
    return next(timeout);
}

bool Client::closedByPeer(std::chrono::milliseconds timeout)
{
    pollfd pfd{.fd = _fd, .events = POLLIN, .revents = 0};
    if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    // End of stream, or a reset when the daemon closed with our request
    // still unread.
    char byte;
    // Peeking leaves the byte in place for a later next(). Unread data gives false even if the
    // peer has closed behind it; hungUp() sees through that.
    return ::recv(_fd, &byte, 1, MSG_PEEK) <= 0;
}

bool Client::hungUp(std::chrono::milliseconds timeout)
{
    // POLLIN is left out so that unread data does not end the wait; POLLHUP is reported without
    // being asked for.
    pollfd pfd{.fd = _fd, .events = POLLRDHUP, .revents = 0};
    return ::poll(&pfd, 1, static_cast<int>(timeout.count())) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP));
}

std::size_t Client::unreadBytes() const
{
    int bytes = 0;
    ::ioctl(_fd, FIONREAD, &bytes);
    return static_cast<std::size_t>(bytes);
}

// The words go in unescaped, so they must hold no quote or backslash.
std::string standIn(const std::string& words)
{
    return R"({"standin":")" + words + R"("})";
}

// Collects the absolute paths among the string values, at any depth, that leave supportDir. Object
// keys are not looked at. Text that is not JSON comes back whole, so a test expecting an empty
// list fails.
std::vector<std::string> pathsOutside(const std::string& config, const std::string& supportDir)
{
    using Json = nlohmann::json;
    const Json parsed = Json::parse(config, nullptr, false);
    if (parsed.is_discarded())
        return {config};
    std::vector<std::string> outside;
    std::vector<const Json*> pending{&parsed};
    while (!pending.empty()) {
        const Json* node = pending.back();
        pending.pop_back();
        if (node->is_structured()) {
            for (const auto& child : *node)
                pending.push_back(&child);
        } else if (node->is_string()) {
            const std::string text = node->get<std::string>();
            if (!text.empty() && text.front() == '/' &&
                !PathConfinement::isLexicallyInside(supportDir, PathConfinement::lexicallyNormal("/", text)))
                outside.push_back(text);
        }
    }
    return outside;
}

// Adds the line feed after the fields itself, so they are passed without a final one: fields
// "PORT=1" and configuration "abc" give "START\nPORT=1\nCONFIG=3\nabc".
std::string startFrame(const std::string& config, const std::string& fields)
{
    return "START\n" + fields + "\nCONFIG=" + std::to_string(config.size()) + "\n" + config;
}

std::optional<uid_t> throwawayUser()
{
    constexpr const char* kName = "orbvane-test";
    // Tests running side by side may add it at the same time: one of them
    // finds the user database locked and looks again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Looked up before the root check, so an account left by an earlier run also serves a test
        // without root rights.
        if (const passwd* entry = ::getpwnam(kName))
            return entry->pw_uid;
        if (::geteuid() != 0)
            return std::nullopt;
        ChildProcess::Options options;
        options.path = "/usr/sbin/useradd";
        options.args = {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kName};
        options.onOutput = [](std::string_view) {};
        std::string error;
        // The exit status is not needed: the lookup in the next round tells whether the account
        // exists, whichever process added it.
        if (auto useradd = ChildProcess::launch(options, error))
            useradd->waitExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

} // namespace orbvane::daemon::test
