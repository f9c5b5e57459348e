#pragma once

#include "l10n/app_localizations.h"

#include <QString>

#include <QCoroTask>

#include <functional>

namespace orbvane {

class CapturePages;
class Clock;
class Executors;
class Platform;

// What the file manager's capture sheet does in the folder on screen: each
// operation creates its files under free names, reloads the listing and
// reports through a snack bar. Temporary files of the camera and the
// recorder are deleted only once copied.
class FolderCaptureActions {
public:
    struct Folder {
        // The folder on screen.
        std::function<QString()> currentDir;
        // Reloads the listing (with a forced sync of the devices when asked).
        std::function<QCoro::Task<void>(bool syncForce)> reload;
        std::function<void(const QString&)> snack;
        // Whether the screen is still shown (no snack bar otherwise).
        std::function<bool()> shown;
    };

    FolderCaptureActions(Platform& platform, CapturePages& pages, Executors& executors, const Clock& clock,
                         AppLocalizations texts, Folder folder);

    // "file": the picked files copied in; "Added: N" or "Operation failed".
    QCoro::Task<void> addFiles();
    // "photo": the camera's pictures and videos copied in; nothing shown.
    QCoro::Task<void> takePhotos();
    // "voice", "textnote", "urllink": one file each; "Couldn't do that" on
    // a failure while storing, nothing when cancelled.
    QCoro::Task<void> recordVoice();
    QCoro::Task<void> createTextNote();
    QCoro::Task<void> createUrlLink();

private:
    QCoro::Task<bool> writeText(QString name, QString text);
    void failed();

    Platform& _platform;
    CapturePages& _pages;
    Executors& _executors;
    const Clock& _clock;
    AppLocalizations _texts;
    Folder _folder;
};

} // namespace orbvane
