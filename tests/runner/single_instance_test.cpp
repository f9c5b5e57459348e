/*
 * Checks how SingleInstance makes one start the owner of a Unix socket and turns later starts into
 * messages to it. claim() returns First when it now listens, or AlreadyRunning after it has passed
 * a reopen, and a link if given, to the listener, which then emits a signal. The tests wait on
 * those signals with an event loop running. The rest covers stale sockets, unknown messages,
 * listeners of another user and the choice of the private folder.
 */
#include "runner/single_instance.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orbvane;
using orbvane::test::TempDir;

TEST(SingleInstance, LaterStartHandsAReopenToTheRunningOne)
{
    TempDir dir;
    const QString name = dir.filePath(QStringLiteral("hc.sock"));
    SingleInstance running(name);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    // The spy records only what is emitted after it is built, so it has to exist before the later
    // start claims.
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);

    SingleInstance later(name);
    EXPECT_EQ(later.claim(), SingleInstance::Claim::AlreadyRunning);
    EXPECT_TRUE(reopened.wait(2000));
    EXPECT_EQ(reopened.count(), 1);

    SingleInstance third(name);
    EXPECT_EQ(third.claim(), SingleInstance::Claim::AlreadyRunning);
    // Waits on the total count, so it passes whether the second signal comes before or during the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.count() == 2; }, 2000));
}

TEST(SingleInstance, SocketLeftByACrashIsTakenOver)
{
    TempDir dir;
    const QString name = dir.filePath(QStringLiteral("hc.sock"));
    // What a killed instance leaves: a bound socket file nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    // The strict comparison leaves at least one byte over, and as the struct was zeroed, that byte
    // ends the path.
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    // Closing a Unix socket does not remove its file, so the name stays taken although nobody can
    // connect to it.
    ASSERT_TRUE(QFileInfo(name).exists());

    SingleInstance fresh(name);
    EXPECT_EQ(fresh.claim(), SingleInstance::Claim::First);
    QSignalSpy reopened(&fresh, &SingleInstance::reopenRequested);
    // First alone would not prove that the name works again; a later start that gets through to it
    // does.
    SingleInstance later(name);
    EXPECT_EQ(later.claim(), SingleInstance::Claim::AlreadyRunning);
    EXPECT_TRUE(reopened.wait(2000));
}

TEST(SingleInstance, OtherMessagesAreIgnored)
{
    TempDir dir;
    const QString name = dir.filePath(QStringLiteral("hc.sock"));
    SingleInstance running(name);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);
    // An unknown word, a known word with more text behind it, and 200 bytes without a line end.
    for (const QByteArray& message : {QByteArray("quit\n"), QByteArray("reopen now\n"), QByteArray(200, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.waitForBytesWritten(2000);
        // Runs the event loop while the socket is still open, so the message can arrive; otherwise
        // a count of zero would prove nothing.
        QTest::qWait(50);
    }
    EXPECT_EQ(reopened.count(), 0);
}

// A link given to a later start reaches the running instance, after its
// reopen; a line that does not read as a link is dropped.
TEST(SingleInstance, LaterStartHandsItsLinkToTheRunningOne)
{
    TempDir dir;
    const QString name = dir.filePath(QStringLiteral("hc.sock"));
    SingleInstance running(name);
    ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);
    QSignalSpy links(&running, &SingleInstance::linkReceived);

    SingleInstance later(name);
    // The bare space in the token has to travel as %20: the messages below show that a line with a
    // plain space in its link is dropped.
    EXPECT_EQ(later.claim(QUrl(QStringLiteral("orbvane://confirm-email?token=a b"))),
              SingleInstance::Claim::AlreadyRunning);
    EXPECT_TRUE(links.wait(2000));
    // Needs no wait of its own: the reopen comes before the link, so it has been counted once
    // links.wait() returns.
    EXPECT_EQ(reopened.count(), 1);
    EXPECT_EQ(links.first().first().toUrl(), QUrl(QStringLiteral("orbvane://confirm-email?token=a%20b")));

    // An empty link, a link with a bare space, and a line that never ends. None of them may count
    // as a reopen either.
    for (const QByteArray& message : {QByteArray("open \n"), QByteArray("open a b\n"), QByteArray("open x")}) {
        QLocalSocket socket;
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.waitForBytesWritten(2000);
        QTest::qWait(50);
    }
    EXPECT_EQ(links.count(), 1);
    EXPECT_EQ(reopened.count(), 1);
}

namespace {

// Binds NAME as the "nobody" user in a child process, which takes one
// connection and writes how many bytes it read to the pipe.
pid_t listenAsAnotherUser(const QString& name, int reportFd)
{
    const QByteArray path = QFile::encodeName(name);
    // Checked before the fork, so a path that does not fit together with its ending zero byte
    // starts no child.
    if (size_t(path.size()) >= sizeof(sockaddr_un::sun_path))
        return -1;
    const pid_t child = ::fork();
    // Taken by the parent with the child's id, and also with -1 if the fork failed.
    if (child != 0)
        return child;
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // The file is opened to everyone, so its permissions cannot be what keeps the other side from
    // sending.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.constData(), 0777) != 0 || ::listen(fd, 4) != 0)
        ::_exit(3);
    // Blocks until somebody connects, so the test can finish only if claim() connects to this
    // listener before it turns it down.
    const int client = ::accept(fd, nullptr, nullptr);
    long total = 0;
    char buffer[256];
    for (ssize_t n = 0; (n = ::read(client, buffer, sizeof(buffer))) > 0;)
        total += n;
    // Digits by hand: nothing that allocates after a fork.
    char digits[24];
    int at = int(sizeof(digits));
    // Fills the buffer from its end. For 120 it stores '0' at 23, '2' at 22 and '1' at 21, then
    // writes 24 - 21 = 3 bytes. The body runs once even for 0, which gives "0".
    do {
        digits[--at] = char('0' + total % 10);
        total /= 10;
    } while (total > 0);
    (void)!::write(reportFd, digits + at, sizeof(digits) - size_t(at));
    ::_exit(0);
}

} // namespace

// Another user who listens first on the name gets neither the reopen nor
// the link (which may carry a token): this start listens in its place.
TEST(SingleInstance, AListenerOfAnotherUserIsHandedNothing)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    TempDir dir;
    // Lets the other user create its socket file in this test's folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString name = dir.filePath(QStringLiteral("hc.sock"));
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = listenAsAnotherUser(name, report[1]);
    ::close(report[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(name); }, 5000));

    SingleInstance later(name);
    EXPECT_EQ(later.claim(QUrl(QStringLiteral("orbvane://reset-password?token=secret"))), SingleInstance::Claim::First);
    char buffer[32] = {};
    // The parent has closed its own write end, so if the child dies without reporting, this
    // returns 0 bytes instead of waiting forever.
    const ssize_t n = ::read(report[0], buffer, sizeof(buffer) - 1);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // "0" means that the child had a connection and read nothing from it. A failed or empty read
    // gives an empty text, which does not pass as "0".
    EXPECT_EQ(QByteArray(buffer, int(std::max<ssize_t>(n, 0))), "0");
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SingleInstance, ThePrivateFolderIsTheUsersOwnAndStaysTheSame)
{
    TempDir dir;
    const QString folder = SingleInstance::privateFolder(dir.path());
    ASSERT_FALSE(folder.isEmpty());
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link to a folder would fail the S_ISDIR
    // check.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(SingleInstance::privateFolder(dir.path()), folder) << "every start finds the same folder";
}

// Folders someone else made first where ours would go (the fixed name an
// earlier version used, or one of the form used now) never turn the guard
// off: they are passed over, and a start after ours still finds ours.
TEST(SingleInstance, AFolderThatIsNotOursAloneIsNeverUsed)
{
    const QString uid = QString::number(::getuid());
    struct Case {
        const char* name;
        QString planted;
        int mode;
        bool otherUser;
        bool link;
    };
    // Each case plants one folder that fails a single condition: its mode, its owner, or being a
    // real folder.
    const Case cases[] = {
        {"the old name, open to others", "halvora-connect-" + uid, 0755, false, false},
        {"the old name, another user's", "halvora-connect-" + uid, 0700, true, false},
        {"the new form, open to others", "halvora-connect-" + uid + "-aaaaaa", 0777, false, false},
        {"the new form, another user's", "halvora-connect-" + uid + "-aaaaaa", 0700, true, false},
        {"the new form, a link", "halvora-connect-" + uid + "-aaaaaa", 0700, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root can give a folder away, so the cases with another user are passed over without
        // it while the others still run.
        if (c.otherUser && ::getuid() != 0)
            continue;
        TempDir dir;
        const QString planted = dir.filePath(c.planted);
        if (c.link) {
            // The target is a folder of the user's own with mode 0700, so the link itself is the
            // only reason left to refuse it.
            ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
            ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("elsewhere"))).constData(), 0700);
            ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), planted));
        } else {
            // The mode is set in a step of its own because what mkpath leaves depends on the
            // umask.
            ASSERT_TRUE(QDir().mkpath(planted));
            ::chmod(QFile::encodeName(planted).constData(), mode_t(c.mode));
            if (c.otherUser) {
                ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), 65534, 65534), 0);
            }
        }
        const QString folder = SingleInstance::privateFolder(dir.path());
        ASSERT_FALSE(folder.isEmpty()) << "the guard stays on";
        EXPECT_NE(QFileInfo(folder).fileName(), c.planted);
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(info.st_uid, ::getuid());

        SingleInstance running(QDir(folder).filePath(QStringLiteral("halvora-connect.sock")));
        ASSERT_EQ(running.claim(), SingleInstance::Claim::First);
        // Asks for the folder again, as a later start would. AlreadyRunning can come back only if
        // both calls found the same folder next to the planted one.
        SingleInstance later(
            QDir(SingleInstance::privateFolder(dir.path())).filePath(QStringLiteral("halvora-connect.sock")));
        EXPECT_EQ(later.claim(), SingleInstance::Claim::AlreadyRunning);
    }
}
