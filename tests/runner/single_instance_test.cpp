#include "runner/single_instance.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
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
