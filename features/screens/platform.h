#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

namespace orbvane {

// What a file picker asks for.
struct FilePickRequest {
    QString title;
    // The folder it opens in; empty for the picker's own choice.
    QString startFolder;
    // "Images (*.png *.jpg)" and the like; empty for every file.
    QStringList nameFilters;
    bool multiple = false;
};

// Every side effect a screen has outside its window: links, the clipboard,
// pickers, the file manager and notifications. Screens reach the desktop
// only through this, so a test records what a screen did and a headless
// run (the devtool) never opens a browser or a dialog of the desktop.
class Platform {
public:
    virtual ~Platform() = default;

    // Opens URL in the desktop's handler (browser, mail client); false when
    // none took it.
    virtual bool openUrl(const QUrl& url) = 0;

    virtual QString clipboardText() const = 0;
    virtual void setClipboardText(const QString& text) = 0;
    // File URLs on the clipboard (copied in a file manager), else none.
    virtual QList<QUrl> clipboardUrls() const = 0;
    virtual void setClipboardUrls(const QList<QUrl>& urls) = 0;
    // A null image when the clipboard holds none, or only a drawing.
    virtual QImage clipboardImage() const = 0;
    // The SVG drawing on the clipboard as offered, never drawn; empty
    // without one.
    virtual QByteArray clipboardSvg() const { return {}; }
    virtual void setClipboardImage(const QImage& image) = 0;
    // The HTML flavour (a page copied in a browser); empty without one.
    virtual QString clipboardHtml() const = 0;

    // The chosen files; none when the user cancelled.
    virtual QCoro::Task<QStringList> pickFiles(FilePickRequest request) = 0;
    // The chosen folder; empty when the user cancelled.
    virtual QCoro::Task<QString> pickFolder(QString title, QString startFolder) = 0;
    // Where to save SUGGESTED_NAME; empty when the user cancelled.
    virtual QCoro::Task<QString> pickSaveFile(QString title, QString suggestedName) = 0;

    // Shows PATH in the file manager (its folder, with it selected where the
    // file manager can), without waiting for it; false when PATH is not
    // there.
    virtual bool revealInFileManager(const QString& path) = 0;
    // A desktop notification.
    virtual void notify(const QString& title, const QString& body) = 0;
};

} // namespace orbvane
