// The remote-access block, the trash tile and the share sheet over a real
// controller on a temporary folder: what each shows for the server's
// states, and their questions.
#include "features/fileserver/remote_folder_access_model.h"
#include "features/fileserver/share_sheet_model.h"
#include "features/fileserver/trash_tile_model.h"

#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/i18n/locale_tag.h"
#include "features/fileserver/remote_folder_access_block.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_panel_questions.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/temp_dir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Every test gets its own controller on an empty folder named root inside a temporary directory.
// Members are destroyed in reverse order of declaration, so dir has to stay declared before
// fixture: the files must outlive the services that work on them. Models are locals of the test
// bodies, so they go before the controller, texts and questions they were built with.
class PanelModelsTest : public ::testing::Test {
protected:
    PanelModelsTest()
    {
        // The folder exists before it is handed to setRoot(), and ready() is run to its end first,
        // so the root is set on a controller that has finished starting.
        QDir().mkpath(root());
        runTask(controller().ready());
        runTask(controller().setRoot(root()));
    }
    // The destructor body runs before the members are destroyed, so whatever settle() lets finish
    // still finds the controller and the folder in place.
    ~PanelModelsTest() override { test::settle(); }

    QString root() const { return dir.filePath(QStringLiteral("root")); }
    FileServerController& controller() { return fixture.services().activeFileServerCtrl(); }
    // Changes a copy of the current state and pushes it back whole. Fields the callback leaves
    // alone keep their values, so a second call in the same test builds on the first instead of
    // starting from defaults.
    void show(const std::function<void(FileServerState&)>& change)
    {
        FileServerState state = controller().state();
        change(state);
        controller().showState(state);
    }

    test::TempDir dir;
    test::AppContainerFixture fixture;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    test::RecordingPanelQuestions questions;
};

// --- remote-access block -----------------------------------------------------------------

TEST_F(PanelModelsTest, TheStoppedBlockShowsOnlyOpenAndTheStoredInternetSwitch)
{
    // The model is built before show(), so what the test reads has arrived through a state change
    // and not just through the first read in the constructor.
    RemoteFolderAccessModel model(remoteFolderAccessModelDeps(fixture.container()), texts, questions);
    show([](FileServerState& s) {
        s.config.remoteEnabled = true;
        s.lanUrls = {QStringLiteral("http://192.168.1.5:8080/")};
        s.error = QStringLiteral("Port busy");
    });
    const RemoteFolderAccessView& view = model.state();
    EXPECT_FALSE(view.running);
    EXPECT_TRUE(view.internet);
    // The stored flag is displayed as on while the switch itself is disabled, because the server
    // is not running.
    EXPECT_FALSE(view.internetEnabled);
    EXPECT_FALSE(view.sync);
    EXPECT_FALSE(view.trashTile);
    // The state does carry a LAN address, so the empty list comes from the server being stopped.
    // For the same reason noAddress stays false: it is a message for a running server, not for a
    // stopped one.
    EXPECT_TRUE(view.cards.isEmpty());
    EXPECT_FALSE(view.noAddress);
    EXPECT_EQ(view.error, QStringLiteral("Port busy"));
}

TEST_F(PanelModelsTest, TheRunningBlocksAddressCards)
{
    RemoteFolderAccessModel model(remoteFolderAccessModelDeps(fixture.container()), texts, questions);
    // The login and the relay host are set here while remote access is still off. They must not
    // produce a card by themselves, so exactly the two LAN addresses are expected below.
    show([](FileServerState& s) {
        s.running = true;
        s.lanUrls = {QStringLiteral("http://192.168.1.5:8080/"), QStringLiteral("http://10.0.0.2:8080/")};
        s.accountLogin = QStringLiteral("ann@example.org");
        s.remoteRelayHost = QStringLiteral("relay1.example");
    });
    // Remote access off: no sync switch and no remote card.
    EXPECT_FALSE(model.state().sync);
    EXPECT_EQ(model.state().lanCount, 2);
    EXPECT_EQ(model.state().cards.size(), 2);
    EXPECT_TRUE(model.state().trashTile);

    // One field changes, so the third card and the sync switch can come from nothing but
    // remoteEnabled: 2 LAN cards + 1 remote card = 3. The remote card is the last one.
    show([](FileServerState& s) { s.config.remoteEnabled = true; });
    ASSERT_EQ(model.state().cards.size(), 3);
    EXPECT_EQ(model.state().cards.last().label, QStringLiteral("From anywhere in the world"));
    // The expected address comes from the state's own remoteUrl(), so this checks that the card
    // passes it on, not how it is put together.
    EXPECT_EQ(model.state().cards.last().url, controller().state().remoteUrl());
    EXPECT_TRUE(model.state().sync);

    // The server is still running from the first show(), but now has neither a LAN nor a remote
    // address. This is the case in which the block has to say so.
    show([](FileServerState& s) {
        s.lanUrls.clear();
        s.config.remoteEnabled = false;
    });
    EXPECT_TRUE(model.state().noAddress);
}

TEST_F(PanelModelsTest, SyncSubtitleTable)
{
    // The first two rows are both exactly half done, yet differ: with a total of 200 KiB the line
    // has no percentage and progress is empty, while 524288 of 1048576 bytes gives 0.5 and "50%".
    // The rows pin the two sides of the limit, not the limit itself.
    const struct {
        const char* name;
        bool syncing;
        qint64 done;
        qint64 total;
        QStringList errors;
        const char* text;
        std::optional<double> progress;
        bool rescan;
    } cases[] = {
        {"200 KiB running", true, 100 * 1024, 200 * 1024, {}, "Syncing…", std::nullopt, false},
        {"1 MiB running", true, 512 * 1024, 1024 * 1024, {}, "Syncing… 50%", 0.5, false},
        {"no outcome yet",
         false,
         0,
         0,
         {},
         "Files in My Folder sync with your other devices over the internet",
         std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        // syncSubtitle() is static and takes all it needs as arguments, so a bare state is enough
        // and the controller plays no part.
        FileServerState state;
        state.syncing = c.syncing;
        state.syncDoneBytes = c.done;
        state.syncTotalBytes = c.total;
        state.syncErrors = c.errors;
        const SyncSubtitle subtitle = RemoteFolderAccessModel::syncSubtitle(texts, state);
        EXPECT_EQ(subtitle.text, QString::fromUtf8(c.text)) << c.name;
        // Compares optionals of double exactly. That works because 0.5 has an exact binary form; a
        // row with a third done would need a tolerance.
        EXPECT_EQ(subtitle.progress, c.progress) << c.name;
        EXPECT_EQ(subtitle.syncing, c.syncing) << c.name;
        EXPECT_EQ(subtitle.rescan, c.rescan) << c.name;
    }
    // A finished pass whose outcome needs action from the user: the line may take three rows, is
    // shown in the error tone and offers no rescan, since scanning again would not make the
    // account know the device.
    FileServerState outcome;
    outcome.syncInfo.kind = SyncInfoKind::deviceNotRecognized;
    SyncSubtitle subtitle = RemoteFolderAccessModel::syncSubtitle(texts, outcome);
    EXPECT_FALSE(subtitle.text.isEmpty());
    EXPECT_EQ(subtitle.maxLines, 3);
    EXPECT_TRUE(subtitle.errorTone);
    EXPECT_FALSE(subtitle.rescan);
    // The same state is reused with another outcome and two file errors. The errors are counted,
    // the line goes down to two rows and a rescan is offered.
    outcome.syncInfo.kind = SyncInfoKind::allOffline;
    outcome.syncErrors = {QStringLiteral("a.txt: refused"), QStringLiteral("b.txt: refused")};
    subtitle = RemoteFolderAccessModel::syncSubtitle(texts, outcome);
    EXPECT_EQ(subtitle.maxLines, 2);
    EXPECT_EQ(subtitle.errors, 2);
    EXPECT_TRUE(subtitle.rescan);
}

// The switch shows the sync the line describes: a device the account does
// not know (or has removed) does not sync whatever the stored flag says, and
// a switch the user turned off is not described by the last pass's outcome.
TEST_F(PanelModelsTest, TheSyncSwitchAndItsLineTellTheSameState)
{
    RemoteFolderAccessModel model(remoteFolderAccessModelDeps(fixture.container()), texts, questions);
    // The kind decides whether the switch can be used; the switch is on only if the flag is set as
    // well. In the fourth row the flag is off but the device is known, so the switch stays usable
    // and the line is the general description. In the fifth the device is unknown, and that line
    // wins even though the flag is off.
    const struct {
        const char* name;
        bool enabled;
        SyncInfoKind kind;
        bool on;
        bool editable;
        QString line;
    } cases[] = {
        {"device not recognised", true, SyncInfoKind::deviceNotRecognized, false, false,
         texts.fsSyncDeviceNotRecognized()},
        {"device removed", true, SyncInfoKind::deviceRemovedFromAccount, false, false,
         texts.fsSyncDeviceRemovedFromAccount()},
        {"syncing with nobody", true, SyncInfoKind::noOtherDevices, true, true, texts.fsSyncNoOtherDevices()},
        {"switched off after a pass", false, SyncInfoKind::noOtherDevices, false, true, texts.homeFolderSyncSub()},
        {"switched off, device unknown", false, SyncInfoKind::deviceNotRecognized, false, false,
         texts.fsSyncDeviceNotRecognized()},
    };
    for (const auto& c : cases) {
        // One model goes through all the rows and show() keeps old values, so the flag and the
        // kind are both set every time. A row that left one out would be judged by the row before
        // it.
        show([&c](FileServerState& s) {
            s.running = true;
            s.config.remoteEnabled = true;
            s.syncEnabled = c.enabled;
            s.syncInfo = SyncInfo::of(c.kind);
        });
        const RemoteFolderAccessView& view = model.state();
        EXPECT_EQ(view.sync, c.on) << c.name;
        EXPECT_EQ(view.syncEditable, c.editable) << c.name;
        EXPECT_EQ(view.syncSubtitle.text, c.line) << c.name;
    }
}

TEST_F(PanelModelsTest, ChangingThePasswordAsksFirst)
{
    RemoteFolderAccessModel model(remoteFolderAccessModelDeps(fixture.container()), texts, questions);
    QStringList snacks;
    QObject::connect(&model, &RemoteFolderAccessModel::snack, [&](const QString& text) { snacks.append(text); });
    const QString before = controller().state().config.password;
    // The answer has to be in place before the call, because the question is asked while
    // changePassword() runs.
    questions.answers = {false};
    runTask(model.changePassword());
    // A refusal must leave no trace: same password, no message.
    EXPECT_EQ(controller().state().config.password, before);
    EXPECT_TRUE(snacks.isEmpty());
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_EQ(questions.asked[0].message,
              QStringLiteral("Generate a new password? All current links and QR codes will stop working."));

    // The list is replaced, not extended, so this step does not depend on whether the first answer
    // was used up.
    questions.answers = {true};
    runTask(model.changePassword());
    EXPECT_NE(controller().state().config.password, before);
    // The list has collected messages since the start of the test, so a single entry also shows
    // that the refused attempt was silent.
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Password changed — old links no longer work.")});
}

// --- trash tile -----------------------------------------------------------------------------

TEST_F(PanelModelsTest, TrashTileShowsTheSizeAndEmptiesOnlyAfterAYes)
{
    // The file is written straight to the disk, which the controller is not told about, so
    // refreshTrashSize() is needed before the size can be checked. 1536 / 1024 = 1.5 is the number
    // expected in the text.
    dir.write(QStringLiteral("root/Корзина/old.txt"), QByteArray(1536, 'x'));
    TrashTileModel model(fileServerPanelDeps(fixture.container()), texts, questions);
    runTask(controller().refreshTrashSize());
    EXPECT_EQ(model.state().sizeText, QStringLiteral("In trash: 1.5 КБ"));
    EXPECT_TRUE(model.state().emptyEnabled);

    questions.answers = {false};
    runTask(model.empty());
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/Корзина/old.txt")));
    questions.answers = {true};
    runTask(model.empty());
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Корзина/old.txt")));
    // No refresh is called here: emptying has to update the size by itself, and the button goes
    // off with it.
    EXPECT_EQ(model.state().sizeText, QStringLiteral("In trash: 0"));
    EXPECT_FALSE(model.state().emptyEnabled);
    // The empty button is off: no further question.
    runTask(model.empty());
    // Three calls to empty(), two questions: the third call ends before asking because there is
    // nothing to delete.
    EXPECT_EQ(questions.asked.size(), 2);
}

TEST_F(PanelModelsTest, ARetentionOutsideTheChoicesShowsThreeAndStaysStored)
{
    // The value is stored before the model exists, so the model meets it when it is built. 7 is
    // not among the choices, so the tile falls back to 3.
    runTask(controller().setTrashRetentionDays(7));
    TrashTileModel model(fileServerPanelDeps(fixture.container()), texts, questions);
    EXPECT_EQ(model.state().retention, 3);
    // The fallback is for display and is not written back. Opening the panel must not shorten the
    // time the user's files are kept; the stored value changes when setRetention() is called.
    EXPECT_EQ(controller().trashRetentionDays(), 7);
    runTask(model.setRetention(30));
    EXPECT_EQ(model.state().retention, 30);
    EXPECT_EQ(controller().trashRetentionDays(), 30);
}

// --- share sheet ----------------------------------------------------------------------------

TEST_F(PanelModelsTest, TheRootsSheetHasTheServersSwitchEvenWithoutALink)
{
    // The two trailing slashes check that the sheet still recognises the root when the path is not
    // in its plain form.
    ShareSheetModel model(fileServerPanelDeps(fixture.container()), texts, questions, root() + QStringLiteral("//"));
    EXPECT_EQ(model.state().header, QStringLiteral("My folder"));
    EXPECT_EQ(model.state().readOnly, false);
    EXPECT_TRUE(model.state().openButton);
    EXPECT_EQ(model.state().hint, texts.fsLinkOpenRootHint());
    // No link has been opened, so the switch cannot be acting on one. For the root it writes the
    // read-only setting of the server's own config.
    runTask(model.setReadOnly(true));
    EXPECT_TRUE(controller().state().config.readOnly);
}

TEST_F(PanelModelsTest, OpeningRefreshingAndClosingASubFoldersLink)
{
    QDir().mkpath(root() + QStringLiteral("/a/x"));
    ShareSheetModel model(fileServerPanelDeps(fixture.container()), texts, questions, root() + QStringLiteral("/a"));
    EXPECT_FALSE(model.state().readOnly);
    EXPECT_EQ(model.state().hint, texts.fsLinkNotShared());
    runTask(model.openLink());
    // Fatal on failure, because the link is dereferenced two lines below.
    ASSERT_TRUE(model.state().link);
    // A new link to a subfolder starts read-only, although the server's own setting was not
    // changed in this test.
    EXPECT_EQ(model.state().readOnly, true);
    EXPECT_EQ(model.state().link->label, QStringLiteral("📁 a"));
    EXPECT_FALSE(model.state().openButton);

    // A copy of the token serves as the link's identity: it must survive a refused refresh and be
    // replaced by an accepted one.
    const QString token = controller().shareForPath(root() + QStringLiteral("/a"))->token;
    questions.answers = {false};
    runTask(model.refreshLink());
    EXPECT_EQ(controller().shareForPath(root() + QStringLiteral("/a"))->token, token);
    questions.answers = {true};
    runTask(model.refreshLink());
    EXPECT_NE(controller().shareForPath(root() + QStringLiteral("/a"))->token, token);

    // The nested share is added through the controller and not through the sheet, so the open
    // sheet has to pick it up from the state change. Its path is relative to the root ("a/x"), not
    // to the folder of this sheet ("x").
    runTask(controller().addFolderShare(root() + QStringLiteral("/a/x")));
    ASSERT_EQ(model.state().subfolders.size(), 1);
    EXPECT_EQ(model.state().subfolders[0].subpath, QStringLiteral("a/x"));

    runTask(model.closeLink());
    EXPECT_TRUE(model.state().closed);
    EXPECT_FALSE(controller().shareForPath(root() + QStringLiteral("/a")));
}

TEST_F(PanelModelsTest, AFolderOutsideTheRootGetsNoLinkAndTheErrorSnack)
{
    // The path is a sibling of root inside the temporary directory, so it is outside the served
    // folder.
    ShareSheetModel model(fileServerPanelDeps(fixture.container()), texts, questions,
                          dir.filePath(QStringLiteral("elsewhere")));
    QStringList snacks;
    QObject::connect(&model, &ShareSheetModel::snack, [&](const QString& text) { snacks.append(text); });
    runTask(model.openLink());
    EXPECT_FALSE(model.state().link);
    EXPECT_TRUE(controller().state().shares.isEmpty());
    // Fatal on failure, since the error is dereferenced next. The message shown must be the
    // controller's own text, and it must be shown once.
    ASSERT_TRUE(controller().state().error);
    EXPECT_EQ(snacks, QStringList{*controller().state().error});
}

} // namespace
} // namespace orbvane
