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
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);

    SingleInstance later(name);
    EXPECT_EQ(later.claim(), SingleInstance::Claim::AlreadyRunning);
    EXPECT_TRUE(reopened.wait(2000));
    EXPECT_EQ(reopened.count(), 1);

    SingleInstance third(name);
    EXPECT_EQ(third.claim(), SingleInstance::Claim::AlreadyRunning);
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
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo(name).exists());

    SingleInstance fresh(name);
    EXPECT_EQ(fresh.claim(), SingleInstance::Claim::First);
    QSignalSpy reopened(&fresh, &SingleInstance::reopenRequested);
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
    for (const QByteArray& message : {QByteArray("quit\n"), QByteArray("reopen now\n"), QByteArray(200, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.waitForBytesWritten(2000);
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
    EXPECT_EQ(later.claim(QUrl(QStringLiteral("orbvane://confirm-email?token=a b"))),
              SingleInstance::Claim::AlreadyRunning);
    EXPECT_TRUE(links.wait(2000));
    EXPECT_EQ(reopened.count(), 1);
    EXPECT_EQ(links.first().first().toUrl(), QUrl(QStringLiteral("orbvane://confirm-email?token=a%20b")));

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
    if (size_t(path.size()) >= sizeof(sockaddr_un::sun_path))
        return -1;
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.constData(), 0777) != 0 || ::listen(fd, 4) != 0)
        ::_exit(3);
    const int client = ::accept(fd, nullptr, nullptr);
    long total = 0;
    char buffer[256];
    for (ssize_t n = 0; (n = ::read(client, buffer, sizeof(buffer))) > 0;)
        total += n;
    // Digits by hand: nothing that allocates after a fork.
    char digits[24];
    int at = int(sizeof(digits));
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
    const ssize_t n = ::read(report[0], buffer, sizeof(buffer) - 1);
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(QByteArray(buffer, int(std::max<ssize_t>(n, 0))), "0");
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SingleInstance, ThePrivateFolderIsTheUsersOwnOrNone)
{
    TempDir dir;
    const QString folder = SingleInstance::privateFolder(dir.path());
    ASSERT_FALSE(folder.isEmpty());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(SingleInstance::privateFolder(dir.path()), folder);

    // Open to others, or a link to somewhere else: not used.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(SingleInstance::privateFolder(dir.path()), QString());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), folder));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("elsewhere"))).constData(), 0700);
    EXPECT_EQ(SingleInstance::privateFolder(dir.path()), QString());
    ASSERT_TRUE(QFile::remove(folder));
    if (::getuid() == 0) {
        // Made by another user before us.
        ASSERT_TRUE(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        EXPECT_EQ(SingleInstance::privateFolder(dir.path()), QString());
    }
}
