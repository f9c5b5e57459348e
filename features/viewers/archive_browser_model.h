#pragma once

#include "core/util/value_notifier.h"
#include "features/viewers/archive_folder_tree.h"
#include "features/viewers/archive_reader.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

namespace orbvane {

class AppLocalizations;
class Executors;
class Platform;

// "1023 B", "1.5 KB", "3.2 MB", "1.00 GB".
QString formatArchiveSize(qint64 bytes);

// One folder of ENTRIES at PREFIX (see ArchiveFolderTree).
ArchiveFolderListing listArchiveFolder(const QList<ArchiveEntry>& entries, const QString& prefix);

struct ArchiveBrowserView {
    // The archive's name, then "/" and the folder inside it.
    QString title;
    QString prefix;
    bool loading = true;
    // "unsupported" or "too large" when it did not open.
    std::optional<QString> error;
    QStringList folders;
    QList<ArchiveFileRow> files;
    // "Can't open this file", "Folder is empty", or empty.
    QString message;
    bool closed = false;
    friend bool operator==(const ArchiveBrowserView&, const ArchiveBrowserView&) = default;
};

// The archive browser: lists the archive and sorts it into folders off the
// event loop, walks its folders and opens a file by extracting it into the
// run's private folder.
class ArchiveBrowserModel : public ValueNotifier<ArchiveBrowserView> {
public:
    ArchiveBrowserModel(QString path, QString name, QString extractFolder, Executors& executors,
                        const AppLocalizations& texts, ArchiveLimits limits = {}, QObject* parent = nullptr);

    QCoro::Task<void> load();
    void enter(const QString& folder);
    // One level up; false at the root (Back then closes the screen).
    bool goUp();
    void back();
    QCoro::Task<std::optional<QString>> extract(QString entry);
    // Extracts and hands the copy to the desktop; a program or a script
    // only has its folder shown. False when it could not.
    QCoro::Task<bool> openFile(QString entry, Platform& platform);

private:
    void show(ArchiveBrowserView view);

    QString _path;
    QString _name;
    QString _extractFolder;
    Executors& _executors;
    const AppLocalizations& _texts;
    ArchiveLimits _limits;
    ArchiveFolderTree _tree;
};

} // namespace orbvane
