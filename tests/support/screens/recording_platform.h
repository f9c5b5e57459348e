#pragma once

#include "features/screens/platform.h"

#include <QList>
#include <QVariantList>

namespace orbvane::test {

// A platform that does nothing outside the process: it keeps its own
// clipboard (each write replaces all of it, as the desktop's does), answers pickers from what the test set, and records
// every call in order as {method, arguments}.
class RecordingPlatform : public Platform {
public:
    struct Call {
        QString method;
        QVariantList args;
        friend bool operator==(const Call&, const Call&) = default;
    };

    bool openUrl(const QUrl& url) override;
    QString clipboardText() const override { return _text; }
    void setClipboardText(const QString& text) override;
    QList<QUrl> clipboardUrls() const override { return _urls; }
    void setClipboardUrls(const QList<QUrl>& urls) override;
    QImage clipboardImage() const override { return _image; }
    void setClipboardImage(const QImage& image) override;
    QString clipboardHtml() const override { return _html; }
    // A page copied in a browser: its HTML and its text.
    void setClipboardHtml(const QString& html, const QString& text);
    QCoro::Task<QStringList> pickFiles(FilePickRequest request) override;
    QCoro::Task<QString> pickFolder(QString title, QString startFolder) override;
    QCoro::Task<QString> pickSaveFile(QString title, QString suggestedName) override;
    bool revealInFileManager(const QString& path) override;
    void notify(const QString& title, const QString& body) override;

    const QList<Call>& calls() const { return _calls; }
    // The calls of METHOD only, in order.
    QList<QVariantList> callsOf(const QString& method) const;
    void clearCalls() { _calls.clear(); }

    // What the next pickers answer (empty: the user cancels).
    QStringList pickedFiles;
    QString pickedFolder;
    QString pickedSaveFile;
    // What openUrl() and revealInFileManager() answer.
    bool handlersAvailable = true;

private:
    void clearClipboard();

    QList<Call> _calls;
    QString _text;
    QList<QUrl> _urls;
    QImage _image;
    QString _html;
};

} // namespace orbvane::test
