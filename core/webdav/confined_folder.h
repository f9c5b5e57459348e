#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

// A folder of the share opened to write into: reached one component at a
// time from the root's descriptor, each step confirmed to lie inside the
// root as opened. A link swapped in by name after a request's checks can
// then never carry a new file elsewhere; whatever is made in the folder is
// made through this descriptor (`openat`, `renameat`), never by name.
class ConfinedFolder {
public:
    enum class Failure {
        none,
        // A component is a file: the path cannot be made, whatever the
        // client does next.
        blockedByAFile,
        // A component leads outside the root.
        outside,
        // Anything else the system refused; errorCode() tells.
        other,
    };

    // The folder `components` below `canonicalRoot` (a root with its links
    // resolved); with `create`, missing components are made on the way.
    // Links inside the root are followed.
    static ConfinedFolder open(const QString& canonicalRoot, const QStringList& components, bool create);

    ConfinedFolder(ConfinedFolder&& other) noexcept;
    ConfinedFolder& operator=(ConfinedFolder&& other) noexcept;
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;
    ~ConfinedFolder();

    bool isOpen() const { return _fd >= 0; }
    int descriptor() const { return _fd; }
    // Hands the descriptor over; the caller closes it.
    int release();
    Failure failure() const { return _failure; }
    int errorCode() const { return _error; }

private:
    ConfinedFolder(int fd, Failure failure, int error) : _fd(fd), _failure(failure), _error(error) {}

    int _fd = -1;
    Failure _failure = Failure::none;
    int _error = 0;
};

} // namespace orbvane
