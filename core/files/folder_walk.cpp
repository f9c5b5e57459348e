#include "core/files/folder_walk.h"

#include "core/files/file_stat.h"
#include "core/util/path_confinement.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace orbvane {
namespace {

std::optional<QByteArray> resolvedRealPath(const QByteArray& path, int* error = nullptr)
{
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    QByteArray out(resolved);
    std::free(resolved);
    return out;
}

class Walker {
public:
    Walker(const std::function<bool(const QString&)>& skip, const std::function<bool(const QString&)>& prune)
        : _skip(skip), _prune(prune)
    {
    }

    WalkResult run(const QString& root)
    {
        int code = 0;
        const auto rootReal = resolvedRealPath(root.toUtf8(), &code);
        if (!rootReal) {
            // Not one entry could be looked at: everything would look gone.
            noteError(root.toUtf8(), code);
            return std::move(_result);
        }
        _rootReal = QString::fromUtf8(*rootReal);
        walk(root.toUtf8(), QString());
        return std::move(_result);
    }

private:
    void noteError(const QByteArray& folder, int code)
    {
        if (_result.error)
            return;
        _result.error = QString::fromUtf8(folder) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
        _result.errorCode = code;
    }

    void walk(const QByteArray& folder, const QString& relFolder)
    {
        int code = 0;
        const auto real = resolvedRealPath(folder, &code);
        if (!real) {
            // A folder that vanished since it was listed holds nothing; one
            // that cannot be resolved (no search permission, ...) may hold
            // anything, so nothing below it may be taken for deleted.
            if (code != ENOENT)
                noteError(folder, code);
            return;
        }
        if (_onTheWayDown.contains(*real))
            return;
        _onTheWayDown.append(*real);
        DIR* dir = ::opendir(folder.constData());
        if (!dir) {
            noteError(folder, errno);
            _onTheWayDown.removeLast();
            return;
        }
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    noteError(folder, errno);
                break;
            }
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            visit(folder, relFolder, name, entry->d_type);
        }
        ::closedir(dir);
        _onTheWayDown.removeLast();
    }

    // An entry that was listed but could not be looked at (gone meanwhile,
    // or in a folder that may be read but not searched) is still there as
    // far as deletions go: it must not turn into a tombstone.
    void keepListed(const QString& rel, const QByteArray& abs)
    {
        if (!_skip(rel))
            _result.items.push_back(
                WalkItem{.relativePath = rel, .absolutePath = QString::fromUtf8(abs), .unreadable = true});
    }

    void visit(const QByteArray& folder, const QString& relFolder, const char* name, unsigned char type)
    {
        const QByteArray abs = folder + '/' + name;
        const QString nameText = QString::fromUtf8(name);
        const QString rel = relFolder.isEmpty() ? nameText : relFolder + QLatin1Char('/') + nameText;
        struct stat st {};
        if (type == DT_UNKNOWN || type == DT_LNK) {
            if (::lstat(abs.constData(), &st) != 0) {
                keepListed(rel, abs);
                return;
            }
            if (S_ISLNK(st.st_mode)) {
                // A link is taken for what it points to, but only when that
                // lies inside the shared folder: a scan must never index or
                // serve files from elsewhere.
                const auto target = resolvedRealPath(abs);
                if (!target || !PathConfinement::isLexicallyInside(_rootReal, QString::fromUtf8(*target)))
                    return;
            }
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : 0;
        }
        if (type != DT_DIR && type != DT_REG && type != DT_LNK)
            return;
        const auto info = statPath(QString::fromUtf8(abs), true);
        if (!info && type != DT_DIR) {
            keepListed(rel, abs);
            return;
        }
        // A listed folder needs no stat to be yielded; entering it notes the
        // error when it cannot be read.
        const bool isDir = info ? info->isDir : true;
        if (info && !isDir && !info->isRegular)
            return;
        const bool skipped = _skip(rel);
        if (!skipped)
            _result.items.push_back(WalkItem{.relativePath = rel,
                                             .absolutePath = QString::fromUtf8(abs),
                                             .isDir = isDir,
                                             .size = info ? info->size : 0,
                                             .mtimeMs = info ? info->mtimeMs : 0});
        if (isDir && !(skipped && _prune(rel)))
            walk(abs, rel);
    }

    const std::function<bool(const QString&)>& _skip;
    const std::function<bool(const QString&)>& _prune;
    QString _rootReal;
    QList<QByteArray> _onTheWayDown;
    WalkResult _result;
};

} // namespace

WalkResult walkFolder(const QString& root, const std::function<bool(const QString&)>& skip,
                      const std::function<bool(const QString&)>& prune)
{
    return Walker(skip, prune).run(root);
}

} // namespace orbvane
