// The settings rows with state of their own, the language picker and the
// logs page, without widgets: the update row against manifests served on
// loopback, repair, the default camera, the battery row's timing, the
// language rows and the log levels.
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/net/http_client.h"
#include "core/network/update_service.h"
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/settings/battery_tile_model.h"
#include "features/settings/camera_tile_model.h"
#include "features/settings/language_picker.h"
#include "features/settings/logs_model.h"
#include "features/settings/oem_helper_model.h"
#include "features/settings/repair_tile_model.h"
#include "features/settings/update_tile_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeRunnerAnswer;
using test::runTask;

// Runs the models against a real container whose platform side is a fake runner. Members are built
// in the order written, so app must stay first: the runner takes its messenger and container
// refers into it.
class SettingsTilesTest : public ::testing::Test {
protected:
    test::AppContainerFixture app;
    test::FakeRunner runner{app.messenger.platformEnd()};
    AppLocalizations en = lookupAppLocalizations(LocaleTag::parse(u"en"));
    AppContainer& container = app.container();

    // The log call is answered from the start, so tests script just the calls they are about.
    SettingsTilesTest() { runner.script("appLog", FakeRunnerAnswer::reply({})); }

    // Scripts the version the runner reports as installed.
    void installed(const char* name, qint64 code)
    {
        runner.script("appVersion", FakeRunnerAnswer::reply(QVariantMap{{"versionName", name}, {"versionCode", code}}));
    }
};

// --- the update row ------------------------------------------------------------

QByteArray manifest(const char* versionName)
{
    // The version code is fixed at 90 and only the name varies. An installed 1.0.0 with code 1 is
    // still expected to be up to date against a 1.0.0 manifest, so the update check has to go by
    // the name.
    return QByteArray(R"({"versionCode": 90, "versionName": ")") + versionName +
           R"(", "url": "https://update.example/halvora.pkg", "size": 5})";
}

// Adds a loopback server and an update service that reads from it. The order of the members
// matters: the service needs the server's address, and the model is given the service.
class UpdateTileTest : public SettingsTilesTest {
protected:
    test::FakeHttpServer server;
    UpdateService updates{app.services().http(),
                          {.manifestBase = server.url("/dl/m.json").toString(),
                           .timeout = std::chrono::milliseconds(5000),
                           .allowLoopbackHttp = true}};
    UpdateTileModel model{container.graph().vpnChannel(), container.core().routing(), updates, en};

    // A version left out is answered with 404, as if that channel had no manifest.
    void serve(std::optional<const char*> stable, std::optional<const char*> beta = std::nullopt)
    {
        server.on("GET", "/dl/m.json",
                  stable ? FakeHttpReply{.body = manifest(*stable)} : FakeHttpReply{.status = 404});
        server.on("GET", "/dl/beta-m.json",
                  beta ? FakeHttpReply{.body = manifest(*beta)} : FakeHttpReply{.status = 404});
    }
};

TEST_F(UpdateTileTest, ACheckEndsInOneOfItsResults)
{
    const struct {
        const char* name;
        std::optional<const char*> installed; // none: the runner does not answer
        std::optional<const char*> stable;
        std::optional<const char*> beta;
        bool betaChannel;
        QString subtitle;
        QString button;
    } cases[]{
        {"newer stable", "1.0.0", "9.0.0", std::nullopt, false, "Current: 1.0.0 (1)\nVersion 9.0.0 available",
         "Download and install 9.0.0"},
        {"newer beta", "1.0.0", "1.0.0", "9.1.0", true,
         "Current: 1.0.0 (1)\n" + en.updateAvailable("9.1.0 (" + en.betaTag() + ")"), en.downloadInstall("9.1.0")},
        {"same", "1.0.0", "1.0.0", std::nullopt, false, "Current: 1.0.0 (1)\n" + en.updateUpToDate(), ""},
        {"no manifest", "1.0.0", std::nullopt, std::nullopt, false, "Current: 1.0.0 (1)\n" + en.updateCheckFailed(),
         ""},
        // Nothing to compare with is no proof of the latest version.
        {"unknown installed", std::nullopt, "9.0.0", std::nullopt, false,
         en.updateCurrent("", 0) + "\n" + en.updateCheckFailed(), ""},
    };
    // A subtitle has two lines, the installed version and the result of the check. The button text
    // is empty unless there is something to install.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.installed)
            installed(*c.installed, 1);
        else
            runner.script("appVersion", FakeRunnerAnswer::missing());
        // The channel is stored in the shared repository and outlives a case, so it is set each
        // time. Otherwise the beta choice of the second case would carry over into the third.
        runTask(container.core().routing().setBetaChannel(c.betaChannel));
        // Each case on a server of its own: unread replies stay queued.
        test::FakeHttpServer site;
        site.on("GET", "/dl/m.json",
                c.stable ? FakeHttpReply{.body = manifest(*c.stable)} : FakeHttpReply{.status = 404});
        site.on("GET", "/dl/beta-m.json",
                c.beta ? FakeHttpReply{.body = manifest(*c.beta)} : FakeHttpReply{.status = 404});
        UpdateService reader(app.services().http(), {.manifestBase = site.url("/dl/m.json").toString(),
                                                     .timeout = std::chrono::milliseconds(5000),
                                                     .allowLoopbackHttp = true});
        // Declared after the service and the server it reads from, so it is destroyed before them.
        UpdateTileModel tile(container.graph().vpnChannel(), container.core().routing(), reader, en);
        // The installed version is loaded first, as the check compares the manifest with it.
        runTask(tile.loadCurrent());
        runTask(tile.check());
        // The checking flag must be down again after a failed check too, not just after a
        // successful one.
        EXPECT_FALSE(tile.state().checking);
        EXPECT_EQ(tile.state().subtitle, c.subtitle);
        EXPECT_EQ(tile.state().button, c.button);
    }
}

TEST_F(UpdateTileTest, AVersionLearnedLateIsAskedForBeforeComparing)
{
    // The first question gets no answer and the second gets 9.0.0. loadCurrent uses up the first,
    // so check has to ask again before it can compare. Had it not asked, the row would end in the
    // failure text, as in the "unknown installed" case above.
    runner.script("appVersion", {FakeRunnerAnswer::missing(),
                                 FakeRunnerAnswer::reply(QVariantMap{{"versionName", "9.0.0"}, {"versionCode", 9}})});
    serve("9.0.0");
    runTask(model.loadCurrent());
    runTask(model.check());
    EXPECT_EQ(model.state().subtitle, "Current: 9.0.0 (9)\n" + en.updateUpToDate());
}

TEST_F(UpdateTileTest, TheInstallButtonReportsEachAnswerOfTheInstaller)
{
    installed("1.0.0", 1);
    serve("9.0.0");
    runTask(model.loadCurrent());
    runTask(model.check());
    // Installing needs an offered version, so the test stops here if the check found none.
    ASSERT_TRUE(model.state().available);
    const struct {
        FakeRunnerAnswer answer;
        bool started;
        QString snack;
    } cases[]{
        {FakeRunnerAnswer::reply("started"), true, ""},
        {FakeRunnerAnswer::reply("need_permission"), false, en.updateNeedPermission()},
        {FakeRunnerAnswer::reply("busy"), false, en.updateBusy()},
        {FakeRunnerAnswer::reply("error"), false, en.updateFailedStart()},
        {FakeRunnerAnswer::missing(), false, en.updateFailedStart()},
    };
    for (const auto& c : cases) {
        runner.script("downloadAndInstall", c.answer);
        EXPECT_EQ(runTask(model.install()), (UpdateTileModel::InstallOutcome{c.started, c.snack}));
    }
    // value(0) yields an empty call when none was made, so a missing call fails the next check
    // instead of reading past the end of the list.
    const MethodCall call = runner.callsOf("downloadAndInstall").value(0);
    EXPECT_EQ(call.argument("url"), QVariant("https://update.example/halvora.pkg"));
}

// --- repair ------------------------------------------------------------------------

TEST_F(SettingsTilesTest, RepairIsBusyUntilItAnswersWhateverItAnswers)
{
    enum class Outcome { repaired, notRepaired, raised };
    const struct {
        Outcome outcome;
        QString snack;
    } cases[]{{Outcome::repaired, en.repairOk()},
              {Outcome::notRepaired, en.repairFail()},
              {Outcome::raised, en.repairFail()}};
    for (const auto& c : cases) {
        QList<bool> busySeen;
        // The callback has to look at the model it is passed to, which does not exist yet when the
        // lambda is written. The pointer is filled in right after construction, before repair()
        // runs the callback.
        RepairTileModel* model = nullptr;
        RepairTileModel repair(
            [&]() -> QCoro::Task<bool> {
                busySeen.append(model->busy());
                // An exception in a coroutine is kept in its task and raised again where the task
                // is awaited. The model must turn it into the failure text instead of letting it
                // through.
                if (c.outcome == Outcome::raised)
                    throw AppError("no route to the account server");
                co_return c.outcome == Outcome::repaired;
            },
            en);
        model = &repair;
        EXPECT_EQ(runTask(repair.repair()), c.snack);
        // Exactly one entry, and it is true: the callback ran once, and busy had been set before
        // it started.
        EXPECT_EQ(busySeen, QList<bool>({true}));
        // Checked after the exception as well, since a flag left standing would keep the row busy
        // for good.
        EXPECT_FALSE(repair.busy());
    }
}

// --- the default camera ------------------------------------------------------------------

TEST_F(SettingsTilesTest, TheDefaultCameraRowNamesTheSavedCameraAndStoresAChoice)
{
    // Counts how often the camera list is asked for; the second ensureCameras must reuse the first
    // result.
    int asked = 0;
    const QList<CameraChoice> attached{{"FaceTime HD", CameraChoice::Lens::front},
                                       {"Desk Cam", CameraChoice::Lens::external}};
    CameraTileModel model(
        container.core().routing(),
        [&] {
            ++asked;
            return attached;
        },
        en);
    const QString desc = "\n" + en.settingsDefaultCameraDesc();
    // Before the cameras are listed and with no name saved, the row already names the system
    // default.
    EXPECT_EQ(model.state().subtitle, en.settingsDefaultCameraSystem() + desc);

    model.ensureCameras();
    model.ensureCameras();
    EXPECT_EQ(asked, 1);
    SettingsChoices choices = model.choices();
    // Row 0 is the system default and the attached cameras follow, so camera n of the list is row
    // n + 1. Each camera is labelled with its lens and then its device name.
    ASSERT_EQ(choices.rows.size(), 3);
    EXPECT_TRUE(choices.rows[0].selected);
    EXPECT_EQ(choices.rows[1].label, en.cameraFront() + " — FaceTime HD");
    EXPECT_EQ(choices.rows[2].label, en.cameraExternal() + " — Desk Cam");
    EXPECT_TRUE(choices.note.isEmpty());

    // Row 2 is the second camera, Desk Cam. The bare device name is stored, while the row shows it
    // with the lens in front.
    EXPECT_TRUE(runTask(model.choose(2)));
    EXPECT_EQ(container.core().routing().getDefaultCameraName(), "Desk Cam");
    EXPECT_EQ(model.state().subtitle, en.cameraExternal() + " — Desk Cam" + desc);
    EXPECT_TRUE(model.choices().rows[2].selected);
    // No index means that nothing was picked: choose reports false and the saved camera stays.
    // This differs from index 0, which picks the system default.
    EXPECT_FALSE(runTask(model.choose(std::nullopt)));
    EXPECT_EQ(container.core().routing().getDefaultCameraName(), "Desk Cam");

    // The system default removes the saved name.
    EXPECT_TRUE(runTask(model.choose(0)));
    EXPECT_FALSE(app.services().preferences().contains("camera_default_name"));
}

TEST_F(SettingsTilesTest, ACameraNoLongerAttachedIsNamedButNotMarked)
{
    // The name is saved before the model is built, and no attached camera matches it.
    runTask(container.core().routing().setDefaultCameraName("Old USB Cam"));
    // An empty list and a lister that throws must look the same to the user: the saved name is
    // kept and the note says that there is no camera.
    for (const bool fails : {false, true}) {
        CameraTileModel model(
            container.core().routing(),
            [fails]() -> QList<CameraChoice> {
                if (fails)
                    throw AppError("no multimedia backend");
                return {};
            },
            en);
        model.ensureCameras();
        // Without the device its lens is unknown, so the saved name stands alone on the first
        // line.
        EXPECT_TRUE(model.state().subtitle.startsWith("Old USB Cam\n"));
        const SettingsChoices choices = model.choices();
        ASSERT_EQ(choices.rows.size(), 1);
        // The one row left is the system default. It is not marked, because a saved name exists
        // even though its camera is gone.
        EXPECT_FALSE(choices.rows[0].selected);
        EXPECT_EQ(choices.note, en.cameraNone());
    }
}

// --- battery and firmware ---------------------------------------------------------------

TEST_F(SettingsTilesTest, TheBatteryRowLooksAgainAtOnceAndAfterASecondAndAHalf)
{
    runner.script("isIgnoringBatteryOptimizations", FakeRunnerAnswer::reply(false));
    // The model takes its timers from the fixture, so the test moves time forward by hand instead
    // of waiting.
    BatteryTileModel model(container.graph().vpnChannel(), app.timers, en);
    EXPECT_EQ(model.state().subtitle, en.batteryLoading());
    runTask(model.refresh());
    EXPECT_EQ(model.state().subtitle, en.batteryOn());
    EXPECT_TRUE(model.state().tappable);

    const auto reads = [&] { return runner.callsOf("isIgnoringBatteryOptimizations").size(); };
    // Counting starts from here because refresh has already asked the runner once.
    const qsizetype before = reads();
    model.appBecameActive();
    test::settle();
    EXPECT_EQ(reads(), before + 1);
    // One millisecond short of the second look, so the count may not have moved yet.
    app.timers.advance(BatteryTileModel::kSecondLookMs - 1);
    test::settle();
    EXPECT_EQ(reads(), before + 1);
    // The answer changes between the two looks, so the final state can only have come from the
    // second one.
    runner.script("isIgnoringBatteryOptimizations", FakeRunnerAnswer::reply(true));
    app.timers.advance(1);
    // The timer merely starts the question; the runner's answer arrives through the event loop,
    // which has to be run before the result is read.
    test::settle();
    EXPECT_EQ(reads(), before + 2);
    EXPECT_EQ(model.state().subtitle, en.batteryOk());
    EXPECT_FALSE(model.state().tappable);

    // This runner has no answer: the green, untappable state.
    runner.script("isIgnoringBatteryOptimizations", FakeRunnerAnswer::missing());
    runner.script("getOemInfo", FakeRunnerAnswer::reply(QVariantMap{{"aggressive", true}, {"isMiui", true}}));
    // A fresh model, so that nothing learned by the first one can affect the result.
    BatteryTileModel plain(container.graph().vpnChannel(), app.timers, en);
    runTask(plain.refresh());
    EXPECT_EQ(plain.state().look, BatteryTileView::Look::ok);
    runner.script("isIgnoringBatteryOptimizations", FakeRunnerAnswer::reply(false));
    // The firmware details are loaded before the refresh. The same false answer that gave the
    // plain text above now gives the MIUI one.
    runTask(plain.loadOem());
    runTask(plain.refresh());
    EXPECT_EQ(plain.state().subtitle, en.batteryUnknownMiui());
}

TEST_F(SettingsTilesTest, TheFirmwareRowShowsOnlyWhenTheRunnerCallsTheFirmwareAggressive)
{
    OemHelperModel model(container.graph().vpnChannel());
    // Nothing is scripted for getOemInfo yet, and the row has to stay hidden in that case.
    runTask(model.load());
    EXPECT_FALSE(model.shown());
    runner.script("getOemInfo", FakeRunnerAnswer::reply(QVariantMap{{"aggressive", true}, {"manufacturer", "Xiaomi"}}));
    runTask(model.load());
    EXPECT_TRUE(model.shown());
}

// --- the language picker ------------------------------------------------------------------

QStringList codes(const QList<LanguagePicker::Row>& rows)
{
    QStringList list;
    for (const auto& row : rows)
        list.append(row.code.value_or("system"));
    return list;
}

// Returns a list and not a single code, so a test would also notice two rows marked at once or
// none.
QStringList selected(const QList<LanguagePicker::Row>& rows)
{
    QStringList list;
    for (const auto& row : rows) {
        if (row.selected)
            list.append(row.code.value_or("system"));
    }
    return list;
}

TEST_F(SettingsTilesTest, LanguageRowsPutTheLikelyChoicesFirstAndSelectByCanonicalCode)
{
    // The stored choice is Ukrainian on a Russian-language device in Ukraine. The system row comes
    // first, then the device's language, and the mark follows the stored code, not the device.
    const auto ruUa = LanguagePicker::rows(en, QStringLiteral("uk"), LocaleTag::parse(u"ru_UA"));
    EXPECT_EQ(codes(ruUa).mid(0, 4), QStringList({"system", "ru", "uk", "en"}));
    EXPECT_EQ(selected(ruUa), QStringList({"uk"}));
    EXPECT_EQ(ruUa.value(2).label, QStringLiteral("Українська"));
    EXPECT_EQ(codes(ruUa).size(), 16);
    // removeDuplicates returns how many entries it dropped. Zero means that a language moved to
    // the front is not listed a second time further down.
    EXPECT_EQ(codes(ruUa).removeDuplicates(), 0);

    const auto enUs = LanguagePicker::rows(en, std::nullopt, LocaleTag::parse(u"en_US"));
    // With nothing stored the system row is the marked one, and the device's language still comes
    // right after it.
    EXPECT_EQ(codes(enUs).mid(0, 4), QStringList({"system", "en", "ru", "de"}));
    EXPECT_EQ(selected(enUs), QStringList({"system"}));
    EXPECT_EQ(enUs.value(0).label, en.languageSystem());

    // A deprecated stored code selects the row of its current form.
    EXPECT_EQ(LanguagePicker::canonicalCode("iw"), "he");
    // The region is dropped for the comparison, so uk_UA marks the uk row.
    const auto legacy = LanguagePicker::rows(en, QStringLiteral("uk_UA"), LocaleTag::parse(u"en_US"));
    EXPECT_EQ(selected(legacy), QStringList({"uk"}));

    EXPECT_EQ(LanguagePicker::label(en, std::nullopt), en.languageSystem());
    // A language is labelled in its own words, not in the language of the interface.
    EXPECT_EQ(LanguagePicker::label(en, QStringLiteral("ru")), QStringLiteral("Русский"));
}

TEST_F(SettingsTilesTest, ChoosingALanguageStoresItEvenWhenAlreadyChosen)
{
    int published = 0;
    QObject::connect(&container.preferenceNotifiers().appLocale(), &NotifierBase::changed, [&] { ++published; });
    runTask(LanguagePicker::choose(container, QStringLiteral("de")));
    runTask(LanguagePicker::choose(container, QStringLiteral("de")));
    // The second choice changes nothing in the value and must still be announced, so listeners may
    // not take a change signal as proof of a new value.
    EXPECT_EQ(published, 2);
    EXPECT_EQ(container.preferenceNotifiers().appLocale().state(), QStringLiteral("de"));
    // No code means following the system, and the state goes back to empty instead of holding a
    // language.
    runTask(LanguagePicker::choose(container, std::nullopt));
    EXPECT_EQ(container.preferenceNotifiers().appLocale().state(), std::nullopt);
}

// --- logs ----------------------------------------------------------------------------------

TEST(LogsModelLevels, ReadTheLetterAfterTheFirstBlank)
{
    // The character after the first blank decides, and anything but E or W counts as I. At least
    // one more character must follow it: in "[core] E" the letter is at index 7 of 8 characters
    // and the result is I, while one trailing blank makes it E. With two blanks in a row the
    // character looked at is itself a blank, giving I; a blank at the very start makes the next
    // letter count.
    const struct {
        const char* line;
        char level;
    } cases[]{
        {"[core] E handshake failed", 'E'},
        {"[core] W slow", 'W'},
        {"[core] I up", 'I'},
        {"[core] Wx", 'W'},
        {"[core] E", 'I'},
        {"[core] E ", 'E'},
        {"[core]", 'I'},
        {"", 'I'},
        {"[core] D debug", 'I'},
        {"[core] e lower", 'I'},
        {"a  E two blanks", 'I'},
        {" E leading blank", 'E'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogsModel::extractLevel(QString::fromUtf8(c.line)), QLatin1Char(c.level)) << '"' << c.line << '"';
}

TEST_F(SettingsTilesTest, LogsAreCopiedInTheirOrderAndAClearReadsThemAgain)
{
    // The two answers are used in turn: the first by refresh, the empty one by the read that
    // follows clearing.
    runner.script("getLogs", {FakeRunnerAnswer::reply(QVariantList{"[a] I x", "[a] E boom"}),
                              FakeRunnerAnswer::reply(QVariantList{})});
    runner.script("clearLogs", FakeRunnerAnswer::reply({}));
    LogsModel model(container.graph().vpnChannel());
    // A new model counts as loading until its first read ends, so an empty list is not yet taken
    // to mean that there are no logs.
    EXPECT_TRUE(model.state().loading);
    EXPECT_FALSE(model.state().canCopy());
    runTask(model.refresh());
    EXPECT_FALSE(model.state().loading);
    EXPECT_EQ(model.copyText(), "[a] I x\n[a] E boom");
    EXPECT_TRUE(model.state().canCopy());
    EXPECT_TRUE(model.state().canClear());

    runTask(model.clear());
    EXPECT_EQ(runner.callsOf("clearLogs").size(), 1);
    // One read from refresh and one from clear. The empty list below is thus what the runner
    // answered, not a list the model emptied by itself.
    EXPECT_EQ(runner.callsOf("getLogs").size(), 2);
    EXPECT_TRUE(model.state().lines.isEmpty());
    EXPECT_FALSE(model.state().canCopy());
    EXPECT_FALSE(model.state().canClear());
}

TEST_F(SettingsTilesTest, AFailingClearSkipsTheReadAndTheLastAnswerWins)
{
    runner.script("getLogs", FakeRunnerAnswer::reply(QVariantList{"[a] I kept"}));
    runner.script("clearLogs", FakeRunnerAnswer::error("daemon", "not connected"));
    LogsModel model(container.graph().vpnChannel());
    runTask(model.refresh());
    // The error is passed on to the caller, and it leaves clear before the second read. The count
    // stays at 1 and the old lines remain on display.
    EXPECT_THROW(runTask(model.clear()), std::exception);
    EXPECT_EQ(runner.callsOf("getLogs").size(), 1);
    EXPECT_EQ(model.state().lines, QStringList({"[a] I kept"}));

    // Two reads at once: the slower first one ends last and wins.
    runner.script("getLogs",
                  {FakeRunnerAnswer{.value = QVariantList{"[a] I first"}, .delay = std::chrono::milliseconds(1000)},
                   FakeRunnerAnswer::reply(QVariantList{"[a] I second"})});
    // A QCoro task starts running when it is called, so both reads are under way before either is
    // waited for.
    auto first = model.refresh();
    auto second = model.refresh();
    // The second read ends while the first is still held back by its delay of 1000 ms. Tasks can
    // be moved but not copied, hence the std::move.
    runTask(std::move(second));
    EXPECT_EQ(model.state().lines, QStringList({"[a] I second"}));
    runTask(std::move(first));
    // The model does not drop an answer that was overtaken: whichever read ends last sets the
    // lines, even if it was started earlier.
    EXPECT_EQ(model.state().lines, QStringList({"[a] I first"}));
}

} // namespace
} // namespace orbvane
