// The remote folder browser's listing of a folder of N entries (half files,
// half folders) served by our WebDAV server on loopback: (a) through
// WebDavBrowseModel::load (the listing plus the rows it publishes) against
// (b) a bare WebDavDavClient::list of the same folder, in the same run. Each
// figure is the median of several runs; the goal is a ratio of at most 1.25.
//
//   orbvane-bench-webdav-browse-listing [--entries N] [--json]
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/net/http_client.h"
#include "core/util/wait_for_task.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_server.h"
#include "features/screens/platform.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_questions.h"
#include "l10n/app_localizations_lookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orbvane;

namespace {

// Odd on purpose: with 7 sorted samples, index 7 / 2 = 3 is the true middle, with three samples on
// each side.
constexpr int kRuns = 7;

// Times every run on its own and returns the middle sample in milliseconds, so one slow outlier
// does not move the figure as it would a mean. `run` has to block until its work is done, because
// the timer is read as soon as it returns.
double medianMs(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        // Dividing nanoseconds as a double keeps the fraction: 1,500,000 ns is stored as 1.5 ms.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Fills `root`, which must already exist, with exactly `entries` children: even indexes become
// empty folders, odd ones one-byte text files. For 5 entries that is three folders (0, 2, 4) and
// two files (1, 3).
void makeFolder(const QString& root, int entries)
{
    for (int i = 0; i < entries; ++i) {
        // Zero-padded to five digits, so 42 gives "Entry 00042" and name order equals creation
        // order up to 99999.
        const QString name = QStringLiteral("Entry %1").arg(i, 5, 10, QLatin1Char('0'));
        if (i % 2 == 0) {
            QDir(root).mkdir(name);
        } else {
            QFile file(root + u'/' + name + QStringLiteral(".txt"));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
    }
}

// Stands in for the desktop services that the model's constructor asks for. Everything answers
// false or empty at once, so the benchmark needs no window system or user.
class NullPlatform : public Platform {
public:
    bool openUrl(const QUrl&) override { return false; }
    QString clipboardText() const override { return {}; }
    QString clipboardHtml() const override { return {}; }
    void setClipboardText(const QString&) override {}
    QList<QUrl> clipboardUrls() const override { return {}; }
    void setClipboardUrls(const QList<QUrl>&) override {}
    QImage clipboardImage() const override { return {}; }
    void setClipboardImage(const QImage&) override {}
    QCoro::Task<QStringList> pickFiles(FilePickRequest) override { co_return {}; }
    QCoro::Task<QString> pickFolder(QString, QString) override { co_return {}; }
    QCoro::Task<QString> pickSaveFile(QString, QString) override { co_return {}; }
    bool revealInFileManager(const QString&) override { return false; }
    void notify(const QString&, const QString&) override {}
};

// Does nothing when asked to open a file; its coroutines finish without suspending.
class NullOpener : public RemoteFileOpener {
public:
    void openGallery(QList<RemoteGalleryItem>, int, QMap<QString, QString>, DeleteItem) override {}
    QCoro::Task<void> openPdf(QString, QString) override { co_return; }
    QCoro::Task<void> openAudio(QString, QString) override { co_return; }
};

// The listing asks nothing; every question answers no.
class NoQuestions : public WebDavBrowseQuestions {
public:
    QCoro::Task<bool> confirm(QString, QString) override { co_return false; }
    QCoro::Task<std::optional<QString>> promptText(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> pickRemoteFolder(RemoteFolderPickerModel&) override { co_return std::nullopt; }
    void showSize(std::shared_ptr<RemoteSizeModel>) override {}
};

} // namespace

int main(int argc, char** argv)
{
    // Qt's event loop, timers and networking need the application object, so it is created first
    // and destroyed last.
    QCoreApplication app(argc, argv);
    int entries = 10000;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        // The flag counts only when a value follows it; as the last argument it is ignored and
        // 10000 stays. Text that is not a number gives 0, which measures an empty folder.
        if (arg == "--entries" && i + 1 < argc)
            entries = QByteArray(argv[++i]).toInt();
        else if (arg == "--json")
            json = true;
    }
    // Both folders are deleted by their destructors, so they are declared before the objects that
    // use them. State lives apart from the share, because any extra file there would break the
    // exact entry counts checked below.
    QTemporaryDir dir;
    QTemporaryDir state;
    const QString root = dir.filePath(QStringLiteral("share"));
    QDir().mkpath(root);
    makeFolder(root, entries);

    // Declared ahead of the cache, server, client and model that are handed it, so it is destroyed
    // after all of them.
    Executors executors;
    FileHashCache hashCache(state.path(), executors);
    WebDavServer server(executors, hashCache);
    server.config().root = root;
    server.config().user = QStringLiteral("u");
    server.config().password = QStringLiteral("p");
    // Port 0 asks the system for a free port. The real number is read through boundPort() once
    // start() has finished, which is why the URL is built only after that.
    server.config().port = 0;
    server.config().bindAddress = QHostAddress::LocalHost;
    waitForTask(server.start());
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(server.boundPort());

    // The bare client and the model share this HTTP client, the executors and the login, so the
    // ratio reflects the model's added work and not a different setup.
    HttpClient http;
    WebDavDavClient client(http, executors, QStringLiteral("u"), QStringLiteral("p"));
    NullPlatform platform;
    NullOpener opener;
    NoQuestions dialogs;
    WebDavBrowseModel model(
        {http, executors, platform, opener, dialogs, lookupAppLocalizations(LocaleTag::parse(u"en")), state.path()},
        WebDavConnection{{}, {}, url, QStringLiteral("u"), QStringLiteral("p")});

    // One of each first, so that both measure warm connections and caches.
    waitForTask(client.list(QUrl(url)));
    waitForTask(model.load());
    const double bare = medianMs([&] {
        // The exact count makes a short listing end the program instead of passing as a fast run.
        if (waitForTask(client.list(QUrl(url))).size() != entries)
            std::abort();
    });
    const double browsed = medianMs([&] {
        waitForTask(model.load());
        // The rows are checked after every load, so the timing covers a listing that was published
        // in full.
        if (model.state().rows.size() != entries)
            std::abort();
    });
    waitForTask(server.stop());
    // For example, 40 ms bare and 48 ms through the model give 1.2, within the goal. The goal is
    // only printed; the exit code is 0 either way.
    const double ratio = browsed / bare;
    if (json) {
        std::printf("{\"entries\":%d,\"bareMs\":%.2f,\"modelMs\":%.2f,\"ratio\":%.3f,\"goal\":1.25}\n", entries, bare,
                    browsed, ratio);
    } else {
        std::printf("entries %d: bare list %.2f ms, browser model %.2f ms, ratio %.3f (goal <= 1.25)\n", entries, bare,
                    browsed, ratio);
    }
    return 0;
}
