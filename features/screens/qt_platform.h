#pragma once

#include "features/screens/platform.h"

namespace orbvane {

// The platform of a desktop run: Qt's clipboard and desktop services, Qt's
// file dialogs, and the freedesktop file-manager and notification services
// over the session bus.
class QtPlatform : public Platform {
public:
    bool openUrl(const QUrl& url) override;
    QString clipboardText() const override;
    void setClipboardText(const QString& text) override;
    QList<QUrl> clipboardUrls() const override;
    void setClipboardUrls(const QList<QUrl>& urls) override;
    QImage clipboardImage() const override;
    QByteArray clipboardSvg() const override;
    void setClipboardImage(const QImage& image) override;
    QString clipboardHtml() const override;
    QCoro::Task<QStringList> pickFiles(FilePickRequest request) override;
    QCoro::Task<QString> pickFolder(QString title, QString startFolder) override;
    QCoro::Task<QString> pickSaveFile(QString title, QString suggestedName) override;
    bool revealInFileManager(const QString& path) override;
    void notify(const QString& title, const QString& body) override;
};

} // namespace orbvane
