#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orbvane::daemon {

class SupportFolder;

// Who may talk to the daemon: root, the daemon's own user and the user
// allowed at install. Every other peer is closed without a reply, since a
// command can make the daemon run an engine with any configuration.
class PeerPolicy {
public:
    explicit PeerPolicy(std::vector<uid_t> allowed);

    // Root, the effective uid, the uid in the support folder's allowed-uid
    // file (when that file can be trusted) and extraUid when given.
    static PeerPolicy forDaemon(const SupportFolder& folder, std::optional<uid_t> extraUid);

    // The uid in the file name of the folder dirFd when it is a regular
    // file (not a link) owned by root or by the daemon's user, writable by
    // nobody else, and holds one decimal uid.
    static std::optional<uid_t> readAllowedUidFile(int dirFd, const std::string& name);

    // The connected peer's uid from the socket's credentials.
    static std::optional<uid_t> peerUid(int fd);

    bool allows(uid_t uid) const;
    bool allowsPeer(int fd) const;
    const std::vector<uid_t>& allowed() const { return _allowed; }

private:
    std::vector<uid_t> _allowed;
};

} // namespace orbvane::daemon
