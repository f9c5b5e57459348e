/*
 * Runs the updater against a scripted HTTP server on the loopback address and checks which
 * packages it opens, which it drops and what it leaves on disk. start() answers "started", "busy"
 * or "error" at once, and the rest of the run arrives as state changes, which the fixture collects
 * in `seen`. Server and updater share the test's event loop, so nothing moves until a test waits,
 * usually on settled(). A shell script takes the place of the program that opens the package, and
 * its log and copy prove what was handed over. Environment variables point the updater to that
 * script and to a temporary folder of the test's own.
 */
#include "runner/update_manager.h"
#include "tests/runner/support/runner_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orbvane;
using orbvane::test::ScopedEnv;
using orbvane::test::TempDir;
using orbvane::test::writeScript;

namespace {

using namespace std::chrono_literals;

// Begins like a Debian package and repeats one 64-byte member until the size is reached, then cuts
// to the exact length. For 4096 that is 8 bytes of magic plus 64 members, 4104 bytes, cut by 8.
// The same size gives the same bytes, so a digest can be taken separately.
QByteArray package(int size)
{
    QByteArray data("!<arch>\n");
    while (data.size() < size)
        data += "debian-binary   0           0     0     100644  4         `\n2.0\n";
    return data.left(size);
}

// Hex digits in lower case; tests that need another spelling change the result.
QString shaOf(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Announces the true length of the body. Tests that want a broken or paused transfer cut the
// finished reply, so their offsets count the header bytes too.
QByteArray withLength(int status, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Answers every request with scripted raw bytes, so a reply can lack a
// length, redirect, or stop half-way until the test lets it go on.
class RawServer : public QObject {
public:
    RawServer()
    {
        // No port is given, so the system picks a free one and url() has to ask for it.
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                // The socket is also the context object, so the handler ends with its connection.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _request += socket->readAll();
                    if (!_request.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    // What follows depends on null, not on empty. With `second` set, it goes out
                    // after the pause and the connection stays open until release(). With both
                    // null the connection is closed right away. A `rest` that is not null holds
                    // the connection until the test calls release().
                    socket->write(first);
                    _held = socket;
                    if (!second.isNull())
                        QTimer::singleShot(kPause, socket, [this, socket] { socket->write(second); });
                    else if (rest.isNull())
                        release();
                });
            }
        });
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }
    // Sends `rest` and closes the connection.
    void release()
    {
        // The pointer clears itself when the socket is deleted, so a release after the client has
        // gone does nothing.
        if (!_held)
            return;
        // Waits 800 ms, twice the pause, so that `second` is written before `rest`. It runs the
        // event loop, so the updater goes on working meanwhile.
        if (!second.isNull())
            QTest::qWait(int(kPause.count()) * 2);
        _held->write(rest);
        // Qt sends what is still waiting to be written before it closes, so `rest` is not lost.
        _held->disconnectFromHost();
    }

    // Long enough for the client to report progress between the pieces.
    static constexpr std::chrono::milliseconds kPause{400};

    QByteArray first;
    // When set, sent kPause after `first`.
    QByteArray second;
    // When set, waits for release() before sending it.
    QByteArray rest;
    // Counts the requests that got an answer, which lets tests prove that an address was never
    // fetched.
    int requests = 0;

private:
    QTcpServer _server;
    QByteArray _request;
    // Only the latest connection is held; release() cannot reach an earlier one.
    QPointer<QTcpSocket> _held;
};

class UpdateManagerTest : public ::testing::Test {
protected:
    UpdateManagerTest()
    {
        // This body runs after `updates` has been built, so the updater has to read these
        // variables later than in its constructor.
        env.set("TMPDIR", dir.filePath(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        env.set(UpdateManager::kAllowLocalHttpVariable, "1");
        env.set(UpdateManager::kOpenerVariable, opener().toUtf8());
        // The log gets the access mode of the package's folder first, then one line for each
        // argument, so its line count also tells how many arguments were passed. Both files lie
        // beside the script, as bin/opener.log and bin/opener.copy.
        writeScript(opener(), "#!/bin/sh\n"
                              "stat -c '%a' \"$(dirname \"$1\")\" >> \"$0.log\"\n"
                              "printf '%s\\n' \"$@\" >> \"$0.log\"\n"
                              // Whole or not at all: the test reads the copy as soon as it is there.
                              "cp \"$1\" \"$0.part\" && mv \"$0.part\" \"$0.copy\"\n");
        QObject::connect(&updates, &UpdateManager::stateChanged, [this] { seen.append(updates.state()); });
    }

    ~UpdateManagerTest() override
    {
        // The opener runs on its own; let it finish before its folder goes.
        if (updates.state().value(QStringLiteral("status")) == QLatin1String("done"))
            (void)QTest::qWaitFor([this] { return QFileInfo::exists(opener() + QStringLiteral(".copy")); }, 5000);
    }

    QString opener() const { return dir.filePath(QStringLiteral("bin/opener")); }
    QStringList openerLog() const
    {
        return QString::fromUtf8(dir.read(QStringLiteral("bin/opener.log"))).split(u'\n', Qt::SkipEmptyParts);
    }
    // The whole map is compared, so a state with an extra or a missing key fails as well.
    QVariantMap stateOf(const char* status, int pct) const
    {
        return {{QStringLiteral("status"), QString::fromLatin1(status)}, {QStringLiteral("pct"), qint64(pct)}};
    }
    // Can be waited on directly after an accepted start(), even when the run before has ended:
    // start() moves the state to "downloading" before it returns, so the old result is not seen.
    bool settled() const
    {
        const QString status = updates.state().value(QStringLiteral("status")).toString();
        return status == QLatin1String("error") || status == QLatin1String("done");
    }
    // Everything the updater left in the temporary folder.
    QStringList leftovers() const
    {
        // Lists folders as well as files, so an empty result means that the updater's own folder
        // is gone too.
        QStringList found;
        QDirIterator it(dir.filePath(QStringLiteral("tmp")), QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    }

    // Declared first and so destroyed last, since the members below use paths inside it.
    TempDir dir;
    ScopedEnv env;
    int quits = 0;
    // The delay leaves time to see "done" without a quit. Tests that expect no further quit wait
    // 400 ms, longer than these 300.
    UpdateManager updates{{.quitDelay = 300ms, .quit = [this] { ++quits; }}};
    QList<QVariantMap> seen;
    RawServer server;
};

} // namespace

TEST_F(UpdateManagerTest, APackageWithAnUpperCaseDigestIsOpenedThenTheApplicationQuits)
{
    const QByteArray body = package(200000);
    server.first = withLength(200, body);
    // The digest is hex text, so upper case has to match the same bytes.
    EXPECT_EQ(updates.start(server.url(QStringLiteral("/p.deb")), shaOf(body).toUpper()), QStringLiteral("started"));
    EXPECT_EQ(updates.state(), stateOf("downloading", 0));
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    EXPECT_EQ(updates.state(), stateOf("done", 100));
    // The shortest run has three states: downloading, installing and done.
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen[seen.size() - 2], stateOf("installing", 100));
    // Leaves out the last two states, which are checked separately. With five states i runs from 0
    // to 2, and the percentage may stand still but not fall.
    for (int i = 0; i + 2 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].value(QStringLiteral("status")), QStringLiteral("downloading"));
        if (i > 0) {
            EXPECT_GE(seen[i].value(QStringLiteral("pct")).toInt(), seen[i - 1].value(QStringLiteral("pct")).toInt());
        }
    }

    ASSERT_TRUE(QTest::qWaitFor([this] { return QFileInfo::exists(opener() + QStringLiteral(".copy")); }, 30000));
    const QStringList log = openerLog();
    // One line for the folder's mode and one for the path, so the package is the only argument.
    ASSERT_EQ(log.size(), 2) << log.join(u'|').toStdString();
    // Only the owner may enter the folder, so other accounts cannot swap the package before it is
    // opened.
    EXPECT_EQ(log[0], QStringLiteral("700"));
    EXPECT_EQ(QFileInfo(log[1]).fileName(), QStringLiteral("halvora-connect.deb"));
    EXPECT_TRUE(log[1].startsWith(dir.filePath(QStringLiteral("tmp/halvora-update-"))));
    EXPECT_EQ(dir.read(QStringLiteral("bin/opener.copy")), body);

    // The package has been handed over while the application still runs; the quit comes only after
    // its delay.
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return quits == 1; }, 2000));
    // Long enough for a second quit to show up, if one had been scheduled.
    QTest::qWait(400);
    EXPECT_EQ(quits, 1);
}

TEST_F(UpdateManagerTest, RejectedDownloadsEndInErrorAndLeaveNoFile)
{
    const QByteArray good = package(4096);
    const QByteArray magicOnly("!<arch>\n");
    const QByteArray notFound = QByteArray("<html>not found</html>").leftJustified(300, ' ');
    struct Case {
        const char* name;
        QByteArray response;
        std::optional<QString> sha;
    };
    // The last three rows carry the correct digest of what is sent, so only the status or the
    // content can be the reason to refuse them. The separator row turns "abcd" into "ab:cd", which
    // is not accepted as the same digest.
    const Case cases[] = {
        {"no digest", withLength(200, good), std::nullopt},
        {"empty digest", withLength(200, good), QString()},
        {"another digest", withLength(200, good), shaOf(good + "x")},
        {"digest with separators", withLength(200, good), shaOf(good).insert(2, u':')},
        {"404 page", withLength(404, notFound), shaOf(notFound)},
        {"magic alone", withLength(200, magicOnly), shaOf(magicOnly)},
        {"not a Debian package", withLength(200, "xar!" + good), shaOf("xar!" + good)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.first = c.response;
        EXPECT_EQ(updates.start(server.url(QStringLiteral("/p.deb")), c.sha), QStringLiteral("started"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
        // At 100 because the body arrived in full and was refused only afterwards.
        EXPECT_EQ(updates.state(), stateOf("error", 100));
        EXPECT_EQ(leftovers(), QStringList());
    }
    // Every row was really fetched, so none of them failed before the download.
    EXPECT_EQ(server.requests, int(std::size(cases)));
    EXPECT_FALSE(QFileInfo::exists(opener() + QStringLiteral(".log")));
    QTest::qWait(400);
    EXPECT_EQ(quits, 0);
}

// A server that sends more than the manifest's size is cut off as soon as
// it says so or the bytes pass it, and nothing of it stays on disk.
TEST_F(UpdateManagerTest, ADownloadLargerThanTheManifestSaysStopsAtOnce)
{
    const QByteArray body = package(200000);
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray rest;
    };
    // Both rows are started with a size of 1000. The first announces 579000000 bytes; the second
    // announces nothing but sends 50000 at once.
    const Case cases[] = {
        // The length alone gives it away: the body never needs to come.
        {"announced length", "HTTP/1.1 200 OK\r\nContent-Length: 579000000\r\n\r\n" + body.left(1000), {}},
        // No length: the bytes pass the size while the server still holds
        // the rest.
        {"no length", "HTTP/1.0 200 OK\r\n\r\n" + body.left(50000), body.mid(50000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.first = c.first;
        server.rest = c.rest;
        ASSERT_EQ(updates.start(server.url(QStringLiteral("/p.deb")), shaOf(body), 1000), QStringLiteral("started"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
        // Only the status is compared, as the percentage at the moment of the stop is not what
        // matters here.
        EXPECT_EQ(updates.state().value(QStringLiteral("status")), QStringLiteral("error"));
        // Checked before release(), so in the second row the updater cannot have waited for the
        // rest.
        EXPECT_EQ(leftovers(), QStringList());
        server.release();
    }
    EXPECT_FALSE(QFileInfo::exists(opener() + QStringLiteral(".log")));

    // The size the manifest gives is enough for a package of that size.
    server.first = withLength(200, body);
    server.rest = {};
    // The limit is inclusive: 200000 bytes pass when the size given is 200000.
    ASSERT_EQ(updates.start(server.url(QStringLiteral("/p.deb")), shaOf(body), body.size()), QStringLiteral("started"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    EXPECT_EQ(updates.state(), stateOf("done", 100));
}

TEST_F(UpdateManagerTest, AStartWhileDownloadingIsBusy)
{
    const QByteArray body = package(5000);
    // One complete reply split at byte 3000, header included, so the download stays open until
    // release() and then succeeds.
    server.first = withLength(200, body).left(3000);
    server.rest = withLength(200, body).mid(3000);
    ASSERT_EQ(updates.start(server.url(QStringLiteral("/p.deb")), shaOf(body)), QStringLiteral("started"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requests == 1; }, 5000));
    EXPECT_EQ(updates.start(server.url(QStringLiteral("/other.deb")), shaOf(body)), QStringLiteral("busy"));
    // Being busy is decided before the address is looked at: an empty address would otherwise
    // answer "error".
    EXPECT_EQ(updates.start(QString(), std::nullopt), QStringLiteral("busy"));
    EXPECT_EQ(updates.state().value(QStringLiteral("status")), QStringLiteral("downloading"));
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    EXPECT_EQ(updates.state(), stateOf("done", 100));
    // The refused starts sent nothing to the server.
    EXPECT_EQ(server.requests, 1);
}

TEST_F(UpdateManagerTest, WithoutALengthTheProgressStaysAtZeroUntilTheEnd)
{
    const QByteArray body = package(100000);
    // With no length in the header, the body ends where the server closes the connection, so no
    // percentage can be worked out on the way.
    server.first = "HTTP/1.0 200 OK\r\n\r\n" + body.left(50000);
    server.rest = body.mid(50000);
    ASSERT_EQ(updates.start(server.url(QStringLiteral("/p.deb")), shaOf(body)), QStringLiteral("started"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requests == 1; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(updates.state(), stateOf("downloading", 0));
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    // Qt may report the full size once the body is complete: that is the end.
    seen.removeAll(stateOf("downloading", 100));
    // "downloading" at 0 appears once although the body came in pieces: progress that changes
    // nothing is not reported again.
    EXPECT_EQ(seen, (QList<QVariantMap>{stateOf("downloading", 0), stateOf("installing", 100), stateOf("done", 100)}));
}

TEST_F(UpdateManagerTest, OnlyHttpsOrTheLocalTestServerIsFetched)
{
    const QString port = QString::number(QUrl(server.url({})).port());
    // address, with the local-http variable set
    const QList<QPair<QString, bool>> refused = {
        {QString(), true},
        {QStringLiteral("not a url"), true},
        {QStringLiteral("ftp://127.0.0.1:%1/p.deb").arg(port), true},
        {QStringLiteral("http://localhost:%1/p.deb").arg(port), true},
        {QStringLiteral("http://127.0.0.1:%1/p.deb").arg(port), false},
        {QStringLiteral("file:///etc/passwd"), true},
        {QStringLiteral("https:///p.deb"), true},
    };
    for (const auto& [url, allowLocal] : refused) {
        SCOPED_TRACE(url.toStdString());
        if (allowLocal)
            env.set(UpdateManager::kAllowLocalHttpVariable, "1");
        else
            env.unset(UpdateManager::kAllowLocalHttpVariable);
        // Refused inside start() itself, so the state can be read with no waiting.
        EXPECT_EQ(updates.start(url, QStringLiteral("ab")), QStringLiteral("error"));
        EXPECT_EQ(updates.state(), stateOf("error", 0));
    }
    EXPECT_EQ(server.requests, 0);
}

TEST_F(UpdateManagerTest, ARedirectAwayFromAnAllowedAddressFails)
{
    // Points at the same server under a name that is not allowed, so a redirect that was followed
    // would raise the request count to 2.
    server.first =
        "HTTP/1.1 302 Found\r\nLocation: http://localhost:" + QByteArray::number(QUrl(server.url({})).port()) +
        "/p.deb\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(updates.start(server.url(QStringLiteral("/p.deb")), QStringLiteral("ab")), QStringLiteral("started"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    EXPECT_EQ(updates.state().value(QStringLiteral("status")), QStringLiteral("error"));
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(UpdateManagerTest, ATransferThatBreaksOffKeepsItsPercentage)
{
    const QByteArray body = package(100000);
    // Two pieces of 30000 bytes from a reply of a little over 100000, so the announced length is
    // never reached.
    server.first = withLength(200, body).left(30000);
    server.second = withLength(200, body).mid(30000, 30000);
    server.rest = "";
    ASSERT_EQ(updates.start(server.url(QStringLiteral("/p.deb")), shaOf(body)), QStringLiteral("started"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return updates.state().value(QStringLiteral("pct")).toInt() > 0; }, 5000));
    // Taken before the connection breaks, to compare with what the error state reports.
    const QVariant pct = updates.state().value(QStringLiteral("pct"));
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    EXPECT_EQ(updates.state().value(QStringLiteral("status")), QStringLiteral("error"));
    EXPECT_EQ(updates.state().value(QStringLiteral("pct")), pct);
    EXPECT_LT(pct.toInt(), 100);
    EXPECT_EQ(leftovers(), QStringList());
    // "error" is not final: the next start is taken.
    server.first = withLength(200, body);
    // The server keeps its script between runs. With both set to null it sends `first` and closes
    // without a release().
    server.second = QByteArray();
    server.rest = QByteArray();
    EXPECT_EQ(updates.start(server.url(QStringLiteral("/p.deb")), shaOf(body)), QStringLiteral("started"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return settled(); }, 10000));
    EXPECT_EQ(updates.state(), stateOf("done", 100));
}
