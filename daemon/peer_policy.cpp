/*
 * Decides by user id whether a connected local socket may be served. forDaemon() gathers the
 * allowed ids once, and allowsPeer() looks up the id that the kernel reports for the socket. An id
 * file or credentials that cannot be read allow nobody.
 */
#include "daemon/peer_policy.h"

#include "daemon/folder_files.h"
#include "daemon/start_request.h"
#include "daemon/support_folder.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane::daemon {

PeerPolicy::PeerPolicy(std::vector<uid_t> allowed) : _allowed(std::move(allowed)) {}

PeerPolicy PeerPolicy::forDaemon(const SupportFolder& folder, std::optional<uid_t> extraUid)
{
    // A daemon run as root lists 0 twice, which does not matter to the search in allows().
    std::vector<uid_t> allowed{0, ::geteuid()};
    if (const auto fromFile = readAllowedUidFile(folder.supportFd(), "allowed-uid"))
        allowed.push_back(*fromFile);
    if (extraUid)
        allowed.push_back(*extraUid);
    return PeerPolicy(std::move(allowed));
}

std::optional<uid_t> PeerPolicy::readAllowedUidFile(int dirFd, const std::string& name)
{
    std::string error;
    const UniqueFd fd = openFileIn(dirFd, name, O_RDONLY, 0, error);
    // Owner and mode are taken from the open descriptor, so the file judged is the file read, even
    // if the name is replaced meanwhile.
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return std::nullopt;
    char buffer[64];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0)
        return std::nullopt;
    std::string line(buffer, static_cast<std::size_t>(n));
    // Only the first line counts, with or without a carriage return: "501\r\n" gives "501".
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // Signs and blanks are refused before parsing, so "-1" and " 501" give nothing.
    if (line.empty() || !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto value = parseRequestInteger(line);
    // The highest uid_t value, (uid_t)-1, means "no user" to system calls; with a 32-bit uid_t the
    // largest id accepted is 4294967294.
    if (!value || *value > static_cast<std::int64_t>(static_cast<uid_t>(-1) - 1))
        return std::nullopt;
    return static_cast<uid_t>(*value);
}

std::optional<uid_t> PeerPolicy::peerUid(int fd)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

bool PeerPolicy::allows(uid_t uid) const
{
    return std::find(_allowed.begin(), _allowed.end(), uid) != _allowed.end();
}

bool PeerPolicy::allowsPeer(int fd) const
{
    const auto uid = peerUid(fd);
    return uid && allows(*uid);
}

} // namespace orbvane::daemon
