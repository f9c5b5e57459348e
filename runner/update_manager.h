#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace orbvane {

// Downloads a new version of the application as a Debian package, checks
// it and hands it to the desktop's package installer, then quits so the
// installer can replace the running files. One per process (the VPN
// channel owns it); the app starts it with "downloadAndInstall" and polls
// "getUpdateState" while it shows the download.
//
// Status words: "idle", "downloading", "installing", "done", "error".
// Everything runs on the main thread, so the status and its percentage are
// always read together without a lock.
class UpdateManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPackageName = "halvora-connect.deb";
    // Replaces "xdg-open" (tests put a recording script there).
    static constexpr const char* kOpenerVariable = "ORBVANE_PACKAGE_OPENER";
    // "1" lets plain http reach 127.0.0.1 (tests serve packages locally).
    static constexpr const char* kAllowLocalHttpVariable = "ORBVANE_UPDATE_ALLOW_LOCAL_HTTP";

    struct Options {
        std::chrono::milliseconds quitDelay{2000};
        // Ends the application once the installer has the package.
        std::function<void()> quit;
    };

    UpdateManager();
    explicit UpdateManager(Options options, QObject* parent = nullptr);
    ~UpdateManager() override;

    // The most a package may weigh when the manifest gives no size.
    static constexpr qint64 kMaxPackageBytes = qint64(2) << 30;

    // "started", "busy" (a download or hand-over runs) or "error" (the
    // address is not one the updater may fetch). A download stops as soon
    // as its announced length or the bytes received pass `expectedSize`
    // (the manifest's size; kMaxPackageBytes when none or not positive).
    QString start(const QString& url, const std::optional<QString>& expectedSha,
                  std::optional<qint64> expectedSize = std::nullopt);
    // {"status": text, "pct": integer}
    QVariantMap state() const;

    // Whether `path` holds a Debian package (longer than 8 bytes, the "ar"
    // magic) whose SHA-256 equals `expectedSha` in any letter case. Reads
    // the whole file: call it off the event loop.
    static bool verify(const QString& path, const QString& expectedSha);

signals:
    // After each change of status or percentage.
    void stateChanged();

private:
    static bool mayFetch(const QUrl& url);
    void setState(const QString& status, int pct);
    QCoro::Task<void> download(QUrl url);
    void fail(int pct);
    void open(const QString& packagePath);

    Options _options;
    QString _status = QStringLiteral("idle");
    int _pct = 0;
    std::optional<QString> _expectedSha;
    qint64 _sizeLimit = kMaxPackageBytes;
    QNetworkAccessManager* _network = nullptr;
    QPointer<QNetworkReply> _reply;
    QString _folder;
    bool _closing = false;
};

} // namespace orbvane
