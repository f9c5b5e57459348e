/*
 * Looks up one server's probe address in the user's preference file. probeFor has readFile fetch
 * the text anew on each call, takes the probe list out of it and searches that for the server's
 * entry. Whatever goes wrong on the way, from no user to an oversized file, gives the same empty
 * result as a missing entry.
 */
#include "daemon/lan_probe_preferences.h"

#include "daemon/probe_list_json.h"
#include "daemon/unique_fd.h"

#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane::daemon {

namespace {

std::optional<std::string> homeOf(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is reported as success with a null result, so both are tested. The
    // strings lie in buffer, hence the copy returned below.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        !*found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

} // namespace

LanProbePreferences::LanProbePreferences(std::optional<uid_t> user, std::optional<std::string> file)
    : _user(user), _file(std::move(file))
{
}

std::optional<std::string> LanProbePreferences::readFile() const
{
    if (!_user || *_user == 0)
        return std::nullopt;
    std::string path;
    if (_file) {
        path = *_file;
    } else {
        const auto home = homeOf(*_user);
        if (!home)
            return std::nullopt;
        path = *home + "/.config/com.halvoraconnect.app.json";
    }
    // Not blocking, so a FIFO planted there cannot hold the daemon; not
    // following a final link, so the user cannot point root at another file.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    // The checks use the opened descriptor, not the path, so they hold for the very file that is
    // read, even if the path is replaced meanwhile.
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != *_user || st.st_size > kMaxFileSize)
        return std::nullopt;
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(chunk, static_cast<std::size_t>(n));
        // The file may grow after the size was checked.
        if (text.size() > static_cast<std::size_t>(kMaxFileSize))
            return std::nullopt;
    }
}

std::optional<std::string> LanProbePreferences::probeFor(const std::string& serverId) const
{
    const auto text = readFile();
    if (!text)
        return std::nullopt;
    const auto list = readProbeList(*text, kProbeListKey);
    if (!list)
        return std::nullopt;
    // The equals sign belongs to the prefix, so that server "7" does not match an entry "77=...".
    const std::string prefix = serverId + "=";
    for (const auto& value : *list) {
        if (value.rfind(prefix, 0) == 0)
            return value.substr(prefix.size());
    }
    return std::nullopt;
}

} // namespace orbvane::daemon
