#include "daemon/peer_policy.h"

#include "daemon/start_request.h"

#include <algorithm>
#include <fstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbvane::daemon {

PeerPolicy::PeerPolicy(std::vector<uid_t> allowed) : _allowed(std::move(allowed)) {}

PeerPolicy PeerPolicy::forDaemon(const std::string& allowedUidFile, std::optional<uid_t> extraUid)
{
    std::vector<uid_t> allowed{0, ::geteuid()};
    if (const auto fromFile = readAllowedUidFile(allowedUidFile))
        allowed.push_back(*fromFile);
    if (extraUid)
        allowed.push_back(*extraUid);
    return PeerPolicy(std::move(allowed));
}

std::optional<uid_t> PeerPolicy::readAllowedUidFile(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH)))
        return std::nullopt;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty() || !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto value = parseRequestInteger(line);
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
