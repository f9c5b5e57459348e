/*
 * Drives the controller of one account slot against real temporary folders, loopback ports and
 * timers, and compares its published state with what reached the preferences, the keychain and the
 * disk. The fixture sets up the slots first and then hands out controllers that have finished
 * loading. Controllers made in one test share the same services, which is how the tests see that a
 * setting outlives its controller or that one slot leaves another's keys alone. A server needs an
 * existing root folder before it can start, and state is read after the task that changes it has
 * been awaited.
 */
#include "core/fileserver/file_server_controller.h"

#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "core/app/core_services.h"
#include "core/files/folder_index.h"
#include "core/fileserver/apply_account_to_file_server.h"
#include "core/fileserver/folder_root_conflict.h"
#include "core/network/billing_account.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>

namespace orbvane {
namespace {

using test::CoreServicesFixture;
using test::runTask;
using test::TempDir;

// Lets tasks scheduled for the next loop turn run.
void settle()
{
    // The event loop has to turn for the sleep to end, and queued work such as a tray message gets
    // its chance meanwhile. Tests call this before they count tray messages.
    runTask(QCoro::sleepFor(std::chrono::milliseconds(20)));
}

// Controllers are locals of the tests, so they are gone before these members, which their
// dependencies refer to.
class FileServerControllerTest : public ::testing::Test {
protected:
    FileServerControllerTest()
    {
        // Set before any controller exists, because default roots are created under HOME and must
        // land in the temporary folder.
        home.set("HOME", homeDir.path().toUtf8());
        MethodChannel vpn(QStringLiteral("orbvane/vpn"), messenger.platformEnd());
        // Plays the platform side of the channel: it records the tray messages and answers every
        // call with an empty value. The handler stays registered with the messenger after this
        // local channel object is gone.
        vpn.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method == QLatin1String("setTallowickTray"))
                trayCalls.append(call.arguments.toMap());
            co_return QVariant();
        });
        services().reconcileSlots();
        // This slot stores its settings under bare names such as fs_pass, while added slots get
        // scoped names. Tests of one slot against another rely on that difference.
        legacyId = routing().getOrCreateClientId();
    }

    CoreServices& services() { return fixture.services(); }
    RoutingRepository& routing() { return services().routing(); }
    PreferenceStore& prefs() { return services().preferences(); }

    FileServerControllerDeps deps()
    {
        // Everything but the messenger, the clock, the callbacks and the address comes from the
        // shared services, so a second controller sees what the first one stored. Binding to
        // loopback keeps the servers off the network. Error notes are collected by their first
        // text only.
        return FileServerControllerDeps{
            .routing = routing(),
            .keychain = services().keychain(),
            .executors = services().executors(),
            .hashCache = services().hashCache(),
            .stateDir = services().paths().stateDir(),
            .messenger = &messenger.appEnd(),
            .onRelayChanged = {},
            .noteError = [this](QString message, QString) { notes.append(message); },
            .bindAddress = QHostAddress(QHostAddress::LocalHost),
            .clock = systemClock,
            .timers = services().timers(),
            .fdExhaustion = services().fdExhaustion(),
            .random = services().random(),
            .http = services().http(),
        };
    }

    std::unique_ptr<FileServerController> controller(const QString& slotId)
    {
        auto made = std::make_unique<FileServerController>(deps(), slotId);
        // Loading is asynchronous; without this wait a test could read the state before the stored
        // root, port and password are in it.
        runTask(made->ready());
        return made;
    }

    QString addSlot() { return runTask(services().addAccountSlot()); }

    // A root folder and a port nothing else is likely to want: tests run
    // side by side, and every slot's default is 8080.
    void prepare(FileServerController& ctrl, const QString& rootName)
    {
        runTask(ctrl.setRoot(folder(rootName)));
        // Port 0 lets the system choose a free port. The probe must be closed before the
        // controller starts, or the server would find the port busy and move on to another.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        runTask(ctrl.setPort(port));
    }

    QString folder(const QString& name)
    {
        const QString path = dataDir.filePath(name);
        // Creating a folder that already exists is no error, so a test may ask for the same name
        // again and get the same path.
        QDir().mkpath(path);
        return path;
    }

    CoreServicesFixture fixture;
    TempDir homeDir;
    TempDir dataDir;
    test::ScopedEnv home;
    InProcessMessenger messenger;
    // The arguments of each tray message, in order of arrival.
    QList<QVariantMap> trayCalls;
    QStringList notes;
    // The controller's own time: its tests wait on real timers.
    SystemClock systemClock;
    QString legacyId;
};

// --- root folders ----------------------------------------------------------------

TEST_F(FileServerControllerTest, ConflictingSlotRootTable)
{
    const QString other = addSlot();
    auto ctrl = controller(legacyId);
    struct Case {
        const char* otherRoot;
        std::optional<QString> conflict;
    };
    // A conflict works in both directions: the other root may lie inside the wanted one, contain
    // it or equal it. Whole path parts are compared, so /a/Files2 is only a neighbour of /a/Files
    // although the text begins the same. The answer comes without a trailing slash, and an empty
    // root stands for a slot that has no folder.
    const Case cases[] = {
        {"/a/Files/Work", QStringLiteral("/a/Files/Work")},
        {"/a", QStringLiteral("/a")},
        {"/a/Files/", QStringLiteral("/a/Files")},
        {"/a/Files", QStringLiteral("/a/Files")},
        {"/a/Files2", std::nullopt},
        {"/a/File", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The other slot's root changes while the controller is alive, so the lookup has to use
        // the current stored value and not one remembered from loading.
        runTask(routing().setSlotValue(prefkeys::kFsRoot, other, QString::fromUtf8(c.otherRoot)));
        EXPECT_EQ(ctrl->conflictingSlotRoot(QStringLiteral("/a/Files")), c.conflict) << c.otherRoot;
    }
    // the slot's own root never conflicts with itself
    runTask(routing().setSlotValue(prefkeys::kFsRoot, legacyId, QStringLiteral("/a/Files")));
    // Clearing the other slot leaves the slot's own root as the one possible match.
    runTask(routing().setSlotValue(prefkeys::kFsRoot, other, QString()));
    EXPECT_EQ(ctrl->conflictingSlotRoot(QStringLiteral("/a/Files")), std::nullopt);
}

TEST_F(FileServerControllerTest, SetRootRefusesAnotherSlotsFolderAndChangesNothing)
{
    const QString other = addSlot();
    const QString shared = folder(QStringLiteral("Shared"));
    runTask(routing().setSlotValue(prefkeys::kFsRoot, other, shared));
    auto ctrl = controller(legacyId);
    try {
        // Inner is not created on disk: the refusal follows from the two paths alone.
        runTask(ctrl->setRoot(shared + QStringLiteral("/Inner")));
        FAIL() << "no conflict";
    } catch (const FolderRootConflict& conflict) {
        EXPECT_EQ(conflict.otherRoot(), shared);
        EXPECT_EQ(conflict.toString(), QStringLiteral("FolderRootConflict(") + shared + QLatin1Char(')'));
    }
    // Neither the published nor the stored root has changed, so the check must come before both
    // writes.
    EXPECT_EQ(ctrl->state().config.rootPath, QString());
    EXPECT_EQ(routing().fsRoot(legacyId), QString());
}

TEST_F(FileServerControllerTest, SetRootMarksAJoinOnlyForANewFolderWithContent)
{
    auto ctrl = controller(legacyId);
    const QString root = folder(QStringLiteral("Root"));
    // Opening for writing creates an empty file, which is enough to count as content.
    QFile(root + QStringLiteral("/a.txt")).open(QIODevice::WriteOnly);
    auto joinPending = [&] { return routing().slotValue(prefkeys::kFsJoinPending, legacyId); };

    runTask(ctrl->setRoot(root));
    EXPECT_TRUE(joinPending());

    // The flag is reset by hand, so that a true value afterwards could only come from the next
    // call and not be left over from the first one.
    runTask(prefs().setValue(prefkeys::kFsJoinPending, prefkeys::kFsJoinPending.bareName(), false));
    // The trailing slash must not make this look like a different folder, since a new folder with
    // content would set the flag again.
    runTask(ctrl->setRoot(root + QStringLiteral("/")));
    EXPECT_FALSE(joinPending()) << "the same root again";

    // hidden entries and partial downloads are no content
    const QString quiet = folder(QStringLiteral("Quiet"));
    QFile(quiet + QStringLiteral("/.DS_Store")).open(QIODevice::WriteOnly);
    QFile(quiet + QStringLiteral("/movie.mp4.part")).open(QIODevice::WriteOnly);
    runTask(ctrl->setRoot(quiet));
    EXPECT_FALSE(joinPending());
}

TEST_F(FileServerControllerTest, DefaultRootNames)
{
    auto legacy = controller(legacyId);
    runTask(legacy->ensureDefaultRoot());
    // The first slot gets the plain name. The folder is also created and stored, not just shown in
    // the state.
    EXPECT_EQ(legacy->state().config.rootPath, homeDir.filePath(QStringLiteral("Halvora Connect")));
    EXPECT_TRUE(QFileInfo(legacy->state().config.rootPath).isDir());
    EXPECT_EQ(routing().fsRoot(legacyId), legacy->state().config.rootPath);

    const QString other = addSlot();
    auto second = controller(other);
    runTask(second->ensureDefaultRoot());
    // The first four characters of the slot id keep the two slots' folders apart within one home.
    EXPECT_EQ(second->state().config.rootPath, homeDir.filePath(QStringLiteral("Halvora Connect ") + other.left(4)));

    // a root that is set stays
    runTask(second->ensureDefaultRoot());
    EXPECT_EQ(second->state().config.rootPath, homeDir.filePath(QStringLiteral("Halvora Connect ") + other.left(4)));
}

TEST_F(FileServerControllerTest, DefaultRootTakesOverAnOlderFolder)
{
    const QString older = homeDir.filePath(QStringLiteral("HalvoraConnect"));
    QDir().mkpath(older);
    QFile(older + QStringLiteral("/photo.jpg")).open(QIODevice::WriteOnly);
    auto ctrl = controller(legacyId);
    runTask(ctrl->ensureDefaultRoot());
    // Without the older folder the new name would have been used. The photo in it makes the
    // takeover a join, just as when a user picks a folder with content.
    EXPECT_EQ(ctrl->state().config.rootPath, older);
    EXPECT_TRUE(routing().slotValue(prefkeys::kFsJoinPending, legacyId));
}

TEST_F(FileServerControllerTest, DefaultRootSkipsAnOlderFolderAnotherSlotServes)
{
    const QString older = homeDir.filePath(QStringLiteral("HalvoraConnect"));
    QDir().mkpath(older);
    const QString other = addSlot();
    runTask(routing().setSlotValue(prefkeys::kFsRoot, other, older));
    auto ctrl = controller(legacyId);
    runTask(ctrl->ensureDefaultRoot());
    // Taking the older folder would give two slots the same root, so the default falls through to
    // the new name although the older one exists.
    EXPECT_EQ(ctrl->state().config.rootPath, homeDir.filePath(QStringLiteral("Halvora Connect")));
}

// --- shared imports --------------------------------------------------------------

TEST_F(FileServerControllerTest, ImportSharedTextWritesNumberedFiles)
{
    auto ctrl = controller(legacyId);
    const QString root = folder(QStringLiteral("Root"));
    runTask(ctrl->setRoot(root));
    // The result is the number of files written. Text of nothing but white space gives 0 and
    // leaves no file, as the count of two at the end confirms.
    EXPECT_EQ(runTask(ctrl->importSharedText(QStringLiteral(" \n\t "), std::nullopt)), 0);
    EXPECT_EQ(runTask(ctrl->importSharedText(QStringLiteral("  hi "), std::nullopt)), 1);
    // The same text again is neither merged nor overwritten; it becomes the file numbered (2).
    EXPECT_EQ(runTask(ctrl->importSharedText(QStringLiteral("  hi "), std::nullopt)), 1);
    QFile first(root + QStringLiteral("/Поделиться.txt"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The spaces around the text are trimmed before it is written.
    EXPECT_EQ(first.readAll(), QByteArray("hi"));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Поделиться (2).txt")));
    EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 2);
}

TEST_F(FileServerControllerTest, ImportSharedFilesMovesFilesIntoTheRootOrASubFolder)
{
    auto ctrl = controller(legacyId);
    const QString root = folder(QStringLiteral("Root"));
    QDir().mkpath(root + QStringLiteral("/Inbox"));
    runTask(ctrl->setRoot(root));
    const QString outside = folder(QStringLiteral("Elsewhere"));
    const QString source = folder(QStringLiteral("Source"));
    auto make = [&](const QString& name) {
        QFile file(source + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(name.toUtf8());
        // The full path is returned, and the local file object closes the file on leaving, so the
        // content is on disk before the import moves it.
        return file.fileName();
    };

    const QString one = make(QStringLiteral("one.txt"));
    // Three paths go in and one is a regular file, hence 1: the others are passed over without
    // failing the call.
    EXPECT_EQ(runTask(ctrl->importSharedFiles({one, source, source + QStringLiteral("/missing")},
                                              root + QStringLiteral("/Inbox"))),
              1)
        << "a folder and a missing path are skipped";
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Inbox/one.txt")));
    EXPECT_FALSE(QFileInfo::exists(one)) << "moved, not copied";

    // a folder outside the root, or one that does not exist, means the root
    const QString two = make(QStringLiteral("two.txt"));
    const QString three = make(QStringLiteral("three.txt"));
    EXPECT_EQ(runTask(ctrl->importSharedFiles({two}, outside)), 1);
    EXPECT_EQ(runTask(ctrl->importSharedFiles({three}, root + QStringLiteral("/Nowhere"))), 1);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/two.txt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/three.txt")));
    // An empty list is a valid request, and std::nullopt means that no target folder was named.
    EXPECT_EQ(runTask(ctrl->importSharedFiles({}, std::nullopt)), 0);
}

// --- lifecycle -------------------------------------------------------------------

TEST_F(FileServerControllerTest, StartWithoutRootOrWithAMissingFolder)
{
    auto ctrl = controller(legacyId);
    // This refusal is not thrown: the task finishes normally and the reason is found in the
    // state's error.
    runTask(ctrl->start());
    EXPECT_FALSE(ctrl->state().running);
    EXPECT_EQ(ctrl->state().error, QStringLiteral("Выберите папку и задайте пароль"));

    const QString gone = dataDir.filePath(QStringLiteral("Gone"));
    // setRoot accepts a folder that does not exist; only the start checks it and puts the path
    // into the error.
    runTask(ctrl->setRoot(gone));
    runTask(ctrl->start());
    EXPECT_FALSE(ctrl->state().running);
    EXPECT_EQ(ctrl->state().error, QStringLiteral("Папка недоступна: ") + gone);
}

TEST_F(FileServerControllerTest, PasswordLivesInTheKeychainUnderTheScopedKey)
{
    const QString other = addSlot();
    auto ctrl = controller(other);
    const QString password = ctrl->state().config.password;
    // A slot without a stored password gets a generated one: 8 characters from an alphabet that
    // leaves out i, l, o, 0 and 1, which are easily mistaken for each other.
    EXPECT_EQ(password.size(), 8);
    for (const QChar c : password)
        EXPECT_TRUE(QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789").contains(c)) << int(c.unicode());
    prepare(*ctrl, QStringLiteral("Root"));
    // The same scoped name is looked up in both stores: the keychain must hold the password by now
    // and the preferences must not.
    const QString name = routing().scopedKeyFor(QStringLiteral("fs_pass"), other);
    EXPECT_EQ(runTask(fixture.keychain().read(name)), password);
    EXPECT_FALSE(prefs().contains(name));

    // a later controller of the slot reads it back
    auto again = controller(other);
    // A generated value would differ, so an equal one shows that it was read from the keychain.
    EXPECT_EQ(again->state().config.password, password);
}

TEST_F(FileServerControllerTest, PasswordLeftInThePreferencesMovesToTheKeychain)
{
    runTask(prefs().setString(QStringLiteral("fs_pass"), QStringLiteral("oldpass1")));
    auto ctrl = controller(legacyId);
    // A password found in the preferences is taken over in place of generating one, so existing
    // clients can go on using it.
    EXPECT_EQ(ctrl->state().config.password, QStringLiteral("oldpass1"));
    prepare(*ctrl, QStringLiteral("Root"));
    EXPECT_EQ(runTask(fixture.keychain().read(QStringLiteral("fs_pass"))), QStringLiteral("oldpass1"));
    // The old copy is removed once the keychain has the password, so it is not left readable in
    // the preferences.
    EXPECT_FALSE(prefs().contains(QStringLiteral("fs_pass")));
}

TEST_F(FileServerControllerTest, StartServesAndStopReleasesThePort)
{
    auto ctrl = controller(legacyId);
    prepare(*ctrl, QStringLiteral("Root"));
    runTask(ctrl->start());
    ASSERT_TRUE(ctrl->state().running) << ctrl->state().error.value_or(QString()).toStdString();
    // boundPort is the port really in use, which can differ from the configured one when that was
    // busy. It is kept here because the check after the stop needs it.
    const int port = ctrl->state().boundPort;
    EXPECT_GT(port, 0);
    EXPECT_TRUE(routing().fsRunning(legacyId));
    // The start also creates the trash folder inside the root.
    EXPECT_TRUE(QFileInfo(ctrl->state().config.rootPath + QStringLiteral("/Корзина")).isDir());

    runTask(ctrl->stop());
    EXPECT_FALSE(ctrl->state().running);
    EXPECT_FALSE(routing().fsRunning(legacyId));
    QTcpServer probe;
    // Listening on the same port works only if the server has closed its own listener by the time
    // stop() finishes.
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, quint16(port)));
}

TEST_F(FileServerControllerTest, BusyPortMovesToTheNextAndIsStored)
{
    QTcpServer holder;
    // The holder stays open for the whole test, so the port is still taken when the start tries
    // it.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const int busy = holder.serverPort();
    auto ctrl = controller(legacyId);
    prepare(*ctrl, QStringLiteral("Root"));
    // Replaces the free port that prepare() chose with the busy one.
    runTask(ctrl->setPort(busy));
    runTask(ctrl->start());
    ASSERT_TRUE(ctrl->state().running);
    const int bound = ctrl->state().boundPort;
    // Greater, and not exactly busy + 1, because the following port may be taken by another
    // program as well.
    EXPECT_GT(bound, busy);
    EXPECT_EQ(ctrl->state().config.port, bound);
    // The port that was found replaces the wanted one in the settings, so clients meet the same
    // port after the next start.
    EXPECT_EQ(prefs().getInt(QStringLiteral("fs_port")), bound);
    runTask(ctrl->stop());

    // the next controller asks for the stored port
    auto later = controller(legacyId);
    EXPECT_EQ(later->state().config.port, bound);
}

TEST_F(FileServerControllerTest, StopCalledDuringAStartRunsAfterIt)
{
    auto ctrl = controller(legacyId);
    prepare(*ctrl, QStringLiteral("Root"));
    QList<bool> running;
    // Changes are published for other reasons too, so a value is added only when it differs from
    // the last. The first notification is always recorded: a publish before the server runs would
    // put a leading false into the list.
    QObject::connect(ctrl.get(), &NotifierBase::changed, [&] {
        if (running.isEmpty() || running.last() != ctrl->state().running)
            running.append(ctrl->state().running);
    });
    // A QCoro task begins to run when it is called, so the start is already under way when stop()
    // is called.
    auto starting = ctrl->start();
    auto stopping = ctrl->stop();
    // The stop is awaited first, so the order seen below comes from the controller and not from
    // the order of waiting here.
    runTask(std::move(stopping));
    runTask(std::move(starting));
    // The stop waited for the start to finish. Had it run at once it would have found nothing to
    // stop, and the start would have left the server running.
    EXPECT_EQ(running, (QList<bool>{true, false}));
    EXPECT_FALSE(ctrl->state().running);
}

TEST_F(FileServerControllerTest, RestartWaitsForARunningStart)
{
    auto ctrl = controller(legacyId);
    prepare(*ctrl, QStringLiteral("Root"));
    QList<bool> running;
    // Records each switch between running and stopped once, however many other changes are
    // published in between.
    QObject::connect(ctrl.get(), &NotifierBase::changed, [&] {
        if (running.isEmpty() || running.last() != ctrl->state().running)
            running.append(ctrl->state().running);
    });
    auto starting = ctrl->start();
    auto restarting = ctrl->restart();
    runTask(std::move(restarting));
    runTask(std::move(starting));
    // The start completes, then the restart takes the server down and brings it up again. A
    // restart that joined in too early would not show all three steps.
    EXPECT_EQ(running, (QList<bool>{true, false, true}));
    EXPECT_TRUE(ctrl->state().running);
    runTask(ctrl->stop());
}

TEST_F(FileServerControllerTest, StartFailingAfterTheBindIsRetriedWithoutStop)
{
    auto ctrl = controller(legacyId);
    prepare(*ctrl, QStringLiteral("Root"));
    // The first start's automatic switch-on of remote access persists the
    // password: a refusing keychain fails the start after the bind.
    fixture.keychain().failWrites = true;
    // A failure after the bind is thrown to the caller and also kept in the state's error, unlike
    // a missing root, which is only shown in the state.
    EXPECT_ANY_THROW(runTask(ctrl->start()));
    EXPECT_FALSE(ctrl->state().running);
    ASSERT_TRUE(ctrl->state().error.has_value());
    EXPECT_TRUE(ctrl->state().error->startsWith(QStringLiteral("Не удалось запустить: ")));
    // The stored flag must stay false as well, or the slot would be recorded as serving when it is
    // not.
    EXPECT_FALSE(routing().fsRunning(legacyId));
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, quint16(ctrl->state().config.port)))
        << "the failed start let go of its port";
    // The probe has to give the port back, or the retry would find it busy and move to the next
    // one.
    probe.close();

    fixture.keychain().failWrites = false;
    // The retry comes without a stop() in between, so the failed start must have left the
    // controller ready for another. Success also clears the old error.
    runTask(ctrl->start());
    EXPECT_TRUE(ctrl->state().running);
    EXPECT_FALSE(ctrl->state().error.has_value());
    runTask(ctrl->stop());
}

TEST_F(FileServerControllerTest, OnlyTheLegacySlotWritesTheBareRunningFlag)
{
    const QString other = addSlot();
    auto second = controller(other);
    prepare(*second, QStringLiteral("Second"));
    runTask(second->start());
    ASSERT_TRUE(second->state().running);
    // The bare flag belongs to the first slot. If it was never written it counts as not running.
    EXPECT_FALSE(prefs().getBool(QStringLiteral("fs_running")).value_or(false));
    // The second slot's own flag is stored under its scoped name.
    EXPECT_TRUE(routing().fsRunning(other));

    auto first = controller(legacyId);
    prepare(*first, QStringLiteral("First"));
    runTask(first->start());
    EXPECT_TRUE(prefs().getBool(QStringLiteral("fs_running")).value_or(false));
    // The second slot stops while the first still runs, which would turn the bare flag off if both
    // slots wrote it.
    runTask(second->stop());
    EXPECT_TRUE(prefs().getBool(QStringLiteral("fs_running")).value_or(false)) << "slot 2 left slot 1's flag alone";
    runTask(first->stop());
}

TEST_F(FileServerControllerTest, RemoteAccessSwitchesOnOnceAndTheUsersSwitchOffStays)
{
    // With this setting on, the first start switches remote access on by itself.
    runTask(routing().setRemoteAccessAutoStart(true));
    auto ctrl = controller(legacyId);
    prepare(*ctrl, QStringLiteral("Root"));
    runTask(ctrl->start());
    EXPECT_TRUE(ctrl->state().config.remoteEnabled);
    // Tells an automatic switch-on from one made by the user.
    EXPECT_TRUE(ctrl->state().remoteAutoEnabled);
    EXPECT_TRUE(routing().fsRemoteEnabled(legacyId));

    // The switch-off is stored for the slot, and its auto-start turns false too. The restart and
    // the new controller below both start with remote access left off.
    runTask(ctrl->setRemoteEnabled(false, true));
    EXPECT_FALSE(ctrl->state().config.remoteEnabled);
    EXPECT_FALSE(ctrl->state().remoteAutoEnabled);
    EXPECT_FALSE(routing().getRemoteAccessAutoStartForSlot(legacyId));

    runTask(ctrl->restart());
    EXPECT_TRUE(ctrl->state().running);
    EXPECT_FALSE(ctrl->state().config.remoteEnabled);
    runTask(ctrl->stop());

    // also a new controller of the slot (the next app run)
    auto next = controller(legacyId);
    // This controller begins with no memory of the earlier one, so what keeps remote access off
    // must come from storage.
    runTask(next->start());
    EXPECT_FALSE(next->state().config.remoteEnabled);
    EXPECT_FALSE(next->state().remoteAutoEnabled);
    runTask(next->stop());
}

TEST_F(FileServerControllerTest, SettingsPersistUnderScopedKeys)
{
    const QString other = addSlot();
    auto ctrl = controller(other);
    runTask(ctrl->setReadOnly(true));
    // A negative number of minutes has to pass without an exception, unlike the port below. The
    // stored value is looked at only after the call with 15.
    runTask(ctrl->setRemoteAutoOffMinutes(-5));
    runTask(ctrl->setRemoteAutoOffMinutes(15));
    runTask(ctrl->setCredentials(QStringLiteral("ann"), QStringLiteral("secret99")));
    // 70000 is above 65535, the largest TCP port, and is rejected by an exception.
    EXPECT_THROW(runTask(ctrl->setPort(70000)), std::invalid_argument);
    auto key = [&](const char* name) { return routing().scopedKeyFor(QLatin1String(name), other); };
    EXPECT_EQ(prefs().getBool(key("fs_read_only")), true);
    EXPECT_EQ(prefs().getInt(key("fs_remote_autooff_min")), 15);
    EXPECT_EQ(prefs().getString(key("fs_user")), QStringLiteral("ann"));
    EXPECT_FALSE(prefs().contains(QStringLiteral("fs_user"))) << "the legacy slot's key is untouched";

    auto again = controller(other);
    // Comparing the whole configuration also covers what is not looked up above, such as the
    // password.
    EXPECT_EQ(again->state().config, ctrl->state().config);
    // The remote code is stored as well; one made anew for each controller would differ.
    EXPECT_EQ(again->state().remoteCode, ctrl->state().remoteCode);
    EXPECT_EQ(again->state().remoteCode.size(), 6);
}

TEST_F(FileServerControllerTest, DeleteMovesIntoTheTrash)
{
    auto ctrl = controller(legacyId);
    const QString root = folder(QStringLiteral("Root"));
    QFile(root + QStringLiteral("/x")).open(QIODevice::WriteOnly);
    // Without a root there is no trash to move into. The call returns false and leaves the file in
    // place, so the same path can be deleted below.
    EXPECT_FALSE(runTask(ctrl->deleteToTrash(root + QStringLiteral("/x")))) << "no root yet";
    runTask(ctrl->setRoot(root));
    EXPECT_TRUE(runTask(ctrl->deleteToTrash(root + QStringLiteral("/x"))));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/x")));
    const auto trashed = QDir(root + QStringLiteral("/Корзина")).entryList(QDir::Files);
    ASSERT_EQ(trashed.size(), 1);
    // The trashed file keeps its name followed by ~ and a further part, which the test leaves
    // open.
    EXPECT_TRUE(trashed.first().startsWith(QStringLiteral("x~")));
    // The trashed file is empty, so 0 is a valid size here and only a negative result would fail.
    EXPECT_GT(runTask(ctrl->refreshTrashSize()), -1);
    runTask(ctrl->emptyTrash());
    EXPECT_EQ(ctrl->state().trashBytes, 0);
}

TEST_F(FileServerControllerTest, ManifestsMigrateIntoTheIndexOnce)
{
    const QString other = addSlot();
    auto ctrl = controller(legacyId);
    prepare(*ctrl, QStringLiteral("Root"));
    const QString root = ctrl->state().config.rootPath;
    // Of the two names in the next manifest only this one exists on disk, and that decides which
    // of them is migrated as deleted.
    QFile(root + QStringLiteral("/here.txt")).open(QIODevice::WriteOnly);
    // The manifests are kept per device key. Both d9 and d5 are read although the account set
    // below makes this device d7.
    runTask(prefs().setStringList(QStringLiteral("fs_sync_manifest_d9"), {"here.txt", "gone.txt"}));
    runTask(prefs().setStringList(QStringLiteral("fs_sync_manifest_d5"), {"left.txt"}));
    runTask(
        prefs().setStringList(routing().scopedKeyFor(QStringLiteral("fs_sync_manifest_d9"), other), {"theirs.txt"}));
    // The device key has to be known before the start, because the index is kept under it.
    runTask(ctrl->setAccount(QStringLiteral("ann@example.org"), QString(), QStringLiteral("d7"), QString(), QString()));
    runTask(ctrl->start());
    ASSERT_TRUE(ctrl->state().running);
    // The server is stopped before a second index object reads the same stored files.
    runTask(ctrl->stop());
    EXPECT_EQ(prefs().getBool(QStringLiteral("fs_index_migrated")), true);

    auto readIndex = [&] {
        FolderIndex::Options options;
        options.stateDir = services().paths().stateDir();
        // A fresh object holds nothing until load(), so the checks see what was written to disk
        // and not the controller's memory.
        auto index = std::make_unique<FolderIndex>(QStringLiteral("d7"), root, services().hashCache(), options);
        runTask(index->load());
        return index;
    };
    auto index = readIndex();
    // A missing entry ends the test here, before the lines below dereference it.
    ASSERT_TRUE((*index)[QStringLiteral("gone.txt")].has_value());
    // A name that was listed but is no longer on disk was deleted since the last sync, so it
    // enters the index as deleted. here.txt is listed and present, so it stays live.
    EXPECT_TRUE((*index)[QStringLiteral("gone.txt")]->deleted);
    EXPECT_TRUE((*index)[QStringLiteral("left.txt")]->deleted);
    EXPECT_FALSE((*index)[QStringLiteral("here.txt")]->deleted);
    EXPECT_FALSE((*index)[QStringLiteral("theirs.txt")].has_value()) << "another slot's manifest";

    // a second start seeds nothing again
    runTask(prefs().setStringList(QStringLiteral("fs_sync_manifest_d9"), {"later.txt"}));
    runTask(ctrl->start());
    runTask(ctrl->stop());
    EXPECT_FALSE((*readIndex())[QStringLiteral("later.txt")].has_value());
}

// --- account ---------------------------------------------------------------------

TEST_F(FileServerControllerTest, SetAccountAppliesOnceAndStoresTheIdentity)
{
    auto ctrl = controller(legacyId);
    int publishes = 0;
    // Counts every published change, so a repeated call that changes nothing can be told from one
    // that publishes equal data again.
    QObject::connect(ctrl.get(), &NotifierBase::changed, [&] { ++publishes; });
    runTask(ctrl->setAccount(QStringLiteral("Home.Box@example.org"), QString(), QStringLiteral("d7"),
                             QStringLiteral("Laptop"), QString()));
    EXPECT_TRUE(ctrl->state().accountSynced);
    // The identity is the login's part before the @ in lower case, a slash and the device key. The
    // stored login keeps its spelling.
    EXPECT_EQ(ctrl->state().slotIdentity(), QStringLiteral("home.box/d7"));
    EXPECT_EQ(prefs().getString(QStringLiteral("fs_device_key")), QStringLiteral("d7"));
    EXPECT_EQ(prefs().getString(QStringLiteral("fs_account_login")), QStringLiteral("Home.Box@example.org"));
    EXPECT_EQ(routing().listAccountSlots().first().email, QStringLiteral("Home.Box@example.org"));

    const int afterFirst = publishes;
    runTask(ctrl->setAccount(QStringLiteral("Home.Box@example.org"), QString(), QStringLiteral("d7"),
                             QStringLiteral("Laptop"), QString()));
    EXPECT_EQ(publishes, afterFirst) << "the same data twice changes nothing";

    // a changed relay alone is applied
    runTask(ctrl->setAccount(QStringLiteral("Home.Box@example.org"), QString(), QStringLiteral("d7"),
                             QStringLiteral("Laptop"), QStringLiteral("r2.example:8443")));
    EXPECT_EQ(ctrl->state().remoteRelayHost, QStringLiteral("r2.example:8443"));
    EXPECT_EQ(prefs().getString(QStringLiteral("fs_preferred_relay")), QStringLiteral("r2.example:8443"));
}

TEST_F(FileServerControllerTest, SetAccountRefusesAnotherSlotsLogin)
{
    const QString other = addSlot();
    // Gives the first slot this login, which the second slot then tries to take.
    runTask(routing().updateSlotMeta(legacyId, QStringLiteral("ann@example.org")));
    auto ctrl = controller(other);
    // The spaces and capitals show that logins are compared trimmed and without regard to case.
    runTask(ctrl->setAccount(QStringLiteral(" ANN@example.org "), QStringLiteral("newpass1"), QStringLiteral("d9"),
                             QStringLiteral("Mac"), QString()));
    // The refusal covers everything in the call: the device key and the new password are not
    // applied either.
    EXPECT_FALSE(ctrl->state().accountSynced);
    EXPECT_EQ(ctrl->state().deviceKey, QString());
    EXPECT_NE(ctrl->state().config.password, QStringLiteral("newpass1"));
    // Asserted first, because first() on an empty list is not allowed.
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.first().contains(other));
    EXPECT_TRUE(notes.first().contains(QStringLiteral("ДРУГОЙ слот")));
}

TEST_F(FileServerControllerTest, SetAccountWithANewPasswordRestartsWithUserOrbvane)
{
    auto ctrl = controller(legacyId);
    runTask(ctrl->setCredentials(QStringLiteral("ann"), QStringLiteral("first111")));
    prepare(*ctrl, QStringLiteral("Root"));
    runTask(ctrl->start());
    QList<bool> running;
    // Connected while the server already runs, so the leading true in the list is a change
    // published before the restart takes it down.
    QObject::connect(ctrl.get(), &NotifierBase::changed, [&] {
        if (running.isEmpty() || running.last() != ctrl->state().running)
            running.append(ctrl->state().running);
    });
    runTask(ctrl->setAccount(QStringLiteral("ann@example.org"), QStringLiteral("second22"), QStringLiteral("d3"),
                             QString(), QString()));
    // A password that comes from the account brings the user name orbvane with it and replaces the
    // name the user had set.
    EXPECT_EQ(ctrl->state().config.username, QStringLiteral("orbvane"));
    EXPECT_EQ(ctrl->state().config.password, QStringLiteral("second22"));
    // The new password also reaches the keychain, so the next controller does not fall back to the
    // old one.
    EXPECT_EQ(runTask(fixture.keychain().read(QStringLiteral("fs_pass"))), QStringLiteral("second22"));
    EXPECT_EQ(running, (QList<bool>{true, false, true})) << "restarted";
    runTask(ctrl->stop());
}

TEST_F(FileServerControllerTest, AccountNotesShowTheirSyncInfo)
{
    auto ctrl = controller(legacyId);
    ctrl->noteAccountUnavailable();
    runTask(ctrl->noteAccountDisownedThisDevice());
    EXPECT_EQ(ctrl->state().syncInfo.kind, SyncInfoKind::none) << "no login: nothing";

    // The login is known but the device key is empty: the account answers, yet this device has no
    // place in it.
    runTask(ctrl->setAccount(QStringLiteral("ann@example.org"), QString(), QString(), QString(), QString()));
    ctrl->noteAccountUnavailable();
    EXPECT_EQ(ctrl->state().syncInfo.kind, SyncInfoKind::deviceNotRecognized);

    // Both switches are turned on first, so the checks below can show that the disowning turns
    // each of them off.
    runTask(routing().setRemoteAccessAutoStart(true));
    runTask(ctrl->setRemoteEnabled(true));
    runTask(ctrl->noteAccountDisownedThisDevice());
    EXPECT_FALSE(ctrl->state().config.remoteEnabled);
    // With auto-start off for the slot, a later start does not bring remote access back on its
    // own.
    EXPECT_FALSE(routing().getRemoteAccessAutoStartForSlot(legacyId));
    EXPECT_EQ(ctrl->state().syncInfo.kind, SyncInfoKind::deviceRemovedFromAccount);
}

TEST_F(FileServerControllerTest, ApplyAccountTakesTheCurrentDevice)
{
    auto ctrl = controller(legacyId);
    BillingAccount account;
    account.email = QStringLiteral("ann@example.org");
    account.fsDavSecret = QStringLiteral("davpass1");
    BillingAccountDevice phone;
    phone.deviceId = 4;
    phone.name = QStringLiteral("Phone");
    BillingAccountDevice self;
    self.deviceId = 12;
    self.name = QStringLiteral("Halvora Connect 3f9a");
    self.isCurrent = true;
    // The current device comes second, so taking the first of the list would give d4.
    account.devices = {phone, self};
    runTask(applyAccountToFileServer(account, *ctrl));
    // The device key is the letter d followed by the device id, here 12.
    EXPECT_EQ(ctrl->state().deviceKey, QStringLiteral("d12"));
    EXPECT_EQ(ctrl->state().deviceName, QString()) << "an automatic name is no name";
    EXPECT_EQ(ctrl->state().config.password, QStringLiteral("davpass1"));

    // the account no longer lists this device
    account.devices = {phone};
    // The list still has a device but none is marked as current. As a login is already set, this
    // counts as removal from the account.
    runTask(applyAccountToFileServer(account, *ctrl));
    EXPECT_EQ(ctrl->state().syncInfo.kind, SyncInfoKind::deviceRemovedFromAccount);
}

// --- tray summary ----------------------------------------------------------------

TEST_F(FileServerControllerTest, EqualTraySummariesAreSentOnce)
{
    auto ctrl = controller(legacyId);
    // Messages caused by creating the controller must arrive before the count is taken, or they
    // would be charged to the calls below.
    settle();
    const auto before = trayCalls.size();
    // This call and the next three touch the trash size, the sync note, the root and the port,
    // none of which is part of the tray summary.
    runTask(ctrl->refreshTrashSize());
    ctrl->noteAccountUnavailable();
    prepare(*ctrl, QStringLiteral("Root"));
    runTask(ctrl->refreshTrashSize());
    settle();
    EXPECT_EQ(trayCalls.size(), before) << "nothing the tray shows changed";

    // Remote access is part of the summary, so this change sends exactly one message.
    runTask(ctrl->setRemoteEnabled(true));
    settle();
    ASSERT_EQ(trayCalls.size(), before + 1);
    const auto sent = trayCalls.last().value(QStringLiteral("slots")).toList();
    // The summary has one entry per slot, and only the first slot exists here.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().toMap().value(QStringLiteral("fsRemote")), true);
    EXPECT_EQ(trayCalls.last().value(QStringLiteral("accounts")), qint64(1));
}

TEST_F(FileServerControllerTest, MissingTrayHandlerIsIgnored)
{
    // Registers an empty handler under the same channel name, which removes the one from the
    // fixture.
    MethodChannel(QStringLiteral("orbvane/vpn"), messenger.platformEnd()).setMethodCallHandler({});
    auto ctrl = controller(legacyId);
    runTask(ctrl->setRemoteEnabled(true));
    settle();
    // The setting is applied although nobody receives the tray message, so a failed send must not
    // reach the caller.
    EXPECT_TRUE(ctrl->state().config.remoteEnabled);
    EXPECT_TRUE(trayCalls.isEmpty());
}

} // namespace
} // namespace orbvane
