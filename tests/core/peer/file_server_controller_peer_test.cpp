// A slot's file-server controller against real peers: gnome-keyring (started
// by tests/support/run-peer-test) for its password, and Python's HTTP server
// holding the slot's port.
#include "core/fileserver/file_server_controller.h"

#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/net/http_client.h"
#include "core/relay/fd_exhaustion.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/storage/secret_service_keychain.h"
#include "core/util/clock.h"
#include "core/util/qt_timer_source.h"
#include "core/vpn/random_source.h"
#include "tests/support/free_port.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QUuid>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Holds what a FileServerController depends on, so a test can build one controller after another
// over the same preferences and keychain, much like restarting the app.
class FileServerControllerPeer : public ::testing::Test {
protected:
    // The random service name keeps this test's secrets apart from those of other tests in the
    // same keyring.
    FileServerControllerPeer()
        : keychain(QStringLiteral("orbvane-peer-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          prefs(dir.filePath(QStringLiteral("prefs.json"))), routing(prefs, keychain, clock),
          hashCache(dir.path(), executors)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("root")));
    }

    // This body runs before the members are destroyed, so pending preferences are written while
    // the temporary directory still exists.
    ~FileServerControllerPeer() override { runTask(prefs.flush()); }

    std::unique_ptr<FileServerController> controller()
    {
        FileServerControllerDeps deps{
            .routing = routing,
            .keychain = keychain,
            .executors = executors,
            .hashCache = hashCache,
            .stateDir = dir.path(),
            .messenger = nullptr,
            .onRelayChanged = {},
            .noteError = {},
            .bindAddress = QHostAddress(QHostAddress::LocalHost),
            .clock = clock,
            .timers = timers,
            .fdExhaustion = fdExhaustion,
            .random = random,
            .http = http,
        };
        // Tests read state() right after this call, so ready() has to finish first.
        auto made = std::make_unique<FileServerController>(deps, routing.getOrCreateClientId());
        runTask(made->ready());
        return made;
    }

    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The directory comes before the preferences and the hash cache that use its paths,
    // routing follows the preferences, keychain and clock it is given, and the executors precede
    // the cache.
    test::TempDir dir;
    SecretServiceKeychain keychain;
    SystemClock clock;
    PreferenceStore prefs;
    RoutingRepository routing;
    Executors executors;
    FileHashCache hashCache;
    QtTimerSource timers;
    FdExhaustion fdExhaustion;
    SystemRandomSource random;
    HttpClient http;
};

TEST_F(FileServerControllerPeer, PasswordMovesIntoTheKeychainAndComesBack)
{
    runTask(routing.secretsMoved());
    // Plants a password in the plain preferences, after the task above has ended, so that the
    // controller is what finds it there.
    runTask(prefs.setString(QStringLiteral("fs_pass"), QStringLiteral("leftover7")));
    auto first = controller();
    EXPECT_EQ(first->state().config.password, QStringLiteral("leftover7"));
    // Once the root is changed, the password must be gone from the preferences and be in the
    // keychain under the same name.
    runTask(first->setRoot(dir.filePath(QStringLiteral("root"))));
    EXPECT_FALSE(prefs.contains(QStringLiteral("fs_pass")));
    EXPECT_EQ(runTask(keychain.read(QStringLiteral("fs_pass"))), QStringLiteral("leftover7"));
    // The first controller goes away before the second is made, so only stored data can carry the
    // password over.
    first.reset();

    auto second = controller();
    // The preference was checked to be gone, so this value comes from the keychain.
    EXPECT_EQ(second->state().config.password, QStringLiteral("leftover7"));
    // The keyring is not part of the temporary directory, so its item has to be removed by hand.
    runTask(keychain.remove(QStringLiteral("fs_pass")));
}

TEST_F(FileServerControllerPeer, PortHeldByAnotherServerMovesToTheNext)
{
    // Finds a free port and releases it so that Python can take it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int held = probe.serverPort();
    probe.close();
    QProcess python;
    python.setProgram(QStringLiteral("python3"));
    python.setArguments({QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"),
                         QStringLiteral("127.0.0.1"), QString::number(held)});
    python.setWorkingDirectory(dir.path());
    python.start();
    ASSERT_TRUE(python.waitForStarted());
    // Until Python listens: its port then refuses a second listener.
    ASSERT_TRUE(test::waitUntilListening(python, quint16(held)));

    auto ctrl = controller();
    runTask(ctrl->setRoot(dir.filePath(QStringLiteral("root"))));
    runTask(ctrl->setPort(held));
    runTask(ctrl->start());
    EXPECT_TRUE(ctrl->state().running);
    // Only a higher port is asked for, since the next one may be taken too: with 40000 held, both
    // 40001 and 40002 pass.
    EXPECT_GT(ctrl->state().boundPort, held);
    // The port actually bound replaces the one set above in the preferences, so a later start
    // would begin from it.
    EXPECT_EQ(prefs.getInt(QStringLiteral("fs_port")), ctrl->state().boundPort);
    runTask(ctrl->stop());
    python.kill();
    python.waitForFinished();
    runTask(keychain.remove(QStringLiteral("fs_pass")));
}

} // namespace
} // namespace orbvane
