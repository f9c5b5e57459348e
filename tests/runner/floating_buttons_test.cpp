/*
 * Drives the floating overlay buttons the way the app does, by method name and argument map, and
 * checks the resulting panels, places, colours, menus, saved files and the calls sent back. A list
 * passed to handle is only queued, so a test lets the event loop run before it looks at the
 * panels. Two kinds of time are in play: holds, flashes and capture delays move only when the
 * manual clock is advanced, while channel calls and their replies need the real event loop. The
 * fixture's fields stand for the desktop and may be changed in the middle of a test.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "core/util/clock.h"
#include "core/util/json_variant.h"
#include "core/util/manual_timer_source.h"
#include "runner/app_window.h"
#include "runner/login_item.h"
#include "runner/overlays/capture_overlay_controller.h"
#include "runner/overlays/floating_buttons.h"
#include "runner/overlays/folder_launcher_overlay_controller.h"
#include "runner/overlays/overlay_controller.h"
#include "runner/overlays/remote_overlay_controller.h"
#include "runner/overlays/screenshot_overlay_controller.h"
#include "runner/runner_defaults.h"
#include "runner/vpn_channel.h"
#include "tests/runner/support/runner_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::layoutUnder;
using orbvane::test::runTask;
using orbvane::test::TempDir;

namespace {

using Glyph = ScreenshotOverlayButton::Glyph;

// A page of distinct rows, as a scrolled window shows it.
QImage tallPage(int height, int width = 160)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // 37 and 251 share no factor, so a level returns only after 251 rows, and the dark bar's
        // width only after 60. Both together repeat after 15,060 rows, so no two rows of a page
        // shorter than that are alike and an overlap fits at one offset only.
        const int level = (y * 37) % 251;
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < (y % 60) ? qRgb(5, 5, 5) : qRgb(level, 255 - level, level / 2));
    }
    return image;
}

// The map is taken by value, so the caller's extra keys are left alone; an "n" or "clientId" among
// them is overwritten.
QVariantMap target(int n, const QString& clientId, QVariantMap more = {})
{
    more.insert(QStringLiteral("n"), n);
    more.insert(QStringLiteral("clientId"), clientId);
    return more;
}

// The colour the title of the menu's item INDEX is drawn in.
QColor menuTitleColour(const QMenu& menu, int index)
{
    // An index outside the menu gives a null action, and the function then returns an invalid
    // colour. Labels are matched to the item by text, so the titles within one menu must differ.
    const QAction* item = menu.actions().value(index);
    for (const QLabel* label : menu.findChildren<QLabel*>()) {
        if (item && label->text() == item->text()) {
            // A palette holds separate colours for enabled and disabled widgets; reading the wrong
            // group would report a colour that is not on the screen.
            const QPalette::ColorGroup group = label->isEnabled() ? QPalette::Active : QPalette::Disabled;
            return label->palette().color(group, label->foregroundRole());
        }
    }
    return {};
}

// The floating buttons on a fake desktop: one 1280 × 760 screen, a manual
// clock, a screen image the test chooses, and the app's two channels
// recording every call ("tray toggle {…}", "vpn photoAction {…}").
class FloatingButtonsTest : public ::testing::Test {
protected:
    // A fixed interval keeps the tests independent of the desktop's own double-click setting.
    static constexpr int kDoubleClickMs = 400;

    FloatingButtonsTest()
    {
        // The buttons member was built before this body runs and already holds the environment's
        // address, so the fields filled in here reach it through that pointer. The functions read
        // the fixture's members when called, which is why a test can swap grab or canScroll later.
        environment.defaults = &defaults;
        environment.timers = &timers;
        environment.screens = [this] { return screens; };
        environment.grabScreen = [this]() -> QCoro::Task<QImage> {
            // Counted even when no picture results. Without a grab function the answer is a null
            // image, which plays a desktop that refuses to be captured.
            ++grabs;
            co_return grab ? grab() : QImage();
        };
        environment.canScroll = [this] { return canScroll; };
        environment.scrollDown = [this] { ++scrolls; };
        environment.alert = [this](OverlayAlert::Kind kind) { alerts.append(kind); };
        environment.applicationActive = [this] { return active; };
        // Activation also marks the app as active, so a press that follows sees it in front until
        // a test sets active back to false.
        environment.activateApplication = [this] {
            ++activations;
            active = true;
        };
        // The time never moves, so each capture is named 2026-12-17_09-00-00.jpg, and a test that
        // captures repeatedly into one folder has to empty it in between.
        environment.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(9, 0, 0)); };
        environment.doubleClickInterval = [] { return kDoubleClickMs; };
        trayApp.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            record(QStringLiteral("tray"), call);
            co_return QVariant();
        });
        vpnApp.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            record(QStringLiteral("vpn"), call);
            // The call is recorded before this check, so a test sees it even when it fails. A
            // method with no entry in answers behaves as if the app had no handler for it.
            if (!answers.contains(call.method))
                throw MissingPluginException(QStringLiteral("orbvane/vpn"), call.method);
            co_return answers.value(call.method);
        });
    }

    // Null arguments are written as "null". QVariantMap keeps its keys sorted, so the expected
    // strings name the arguments alphabetically, whatever order the sender used.
    void record(const QString& channel, const MethodCall& call)
    {
        calls.append(channel + u' ' + call.method + u' ' +
                     QString::fromStdString(variantToJson(call.arguments).dump()));
    }

    // Runs the queued work and the channel's deliveries.
    static void settle()
    {
        // Handling one event may post another, so a single pass could stop halfway through a
        // delivery.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    bool waitForCalls(qsizetype count)
    {
        // Waits in real time, up to 20 seconds, without moving the manual clock. It is content
        // with more calls than asked for, so tests compare the whole list afterwards to catch
        // extra ones.
        return QTest::qWaitFor([&] { return calls.size() >= count; }, 20000);
    }

    // The click count goes in with the release: 2 marks the second click of a double click. No
    // time passes between press and release, so no hold can start.
    static void click(RoundOverlayButton& button, int clickCount = 1)
    {
        const QPointF at = button.geometry().center();
        button.pressAt(at);
        button.releaseAt(clickCount);
    }

    static QList<QPoint> places(const OverlayTargetHost& host)
    {
        QList<QPoint> result;
        for (RoundOverlayButton* panel : host.panels())
            result.append(panel->pos());
        return result;
    }

    QStringList notesFiles(const QString& folder) const
    {
        // The list is sorted by name, and is empty when the folder was never created.
        return QDir(folder + QStringLiteral("/#notes")).entryList(QDir::Files, QDir::Name);
    }

    // Members are destroyed in reverse order, so the folder, the defaults, the clock and the
    // environment stand above the buttons that use them and must stay there.
    TempDir dir;
    RunnerDefaults defaults{dir.filePath(QStringLiteral("runner.json"))};
    ManualClock clock;
    ManualTimerSource timers{clock};
    OverlayEnvironment environment;
    QList<QRect> screens{QRect(0, 0, 1280, 760)};
    std::function<QImage()> grab;
    int grabs = 0;
    bool canScroll = true;
    int scrolls = 0;
    QList<OverlayAlert::Kind> alerts;
    bool active = true;
    int activations = 0;
    // Replies of the VPN channel by method name, looked up when the call arrives; changing an
    // entry affects the next call.
    QVariantMap answers;
    QStringList calls;
    QStringList raisedVia;

    InProcessMessenger messenger;
    // The handlers sit on the app's end of the messenger while the buttons work on the platform's
    // end, so what the buttons send travels through the messenger before it is recorded.
    MethodChannel trayApp{QStringLiteral("orbvane/tray"), messenger.appEnd()};
    MethodChannel vpnApp{QStringLiteral("orbvane/vpn"), messenger.appEnd()};
    MethodChannel vpnPlatform{QStringLiteral("orbvane/vpn"), messenger.platformEnd()};
    // Raising the window is replaced by noting the channel used and sending the redraw request,
    // which therefore appears in calls as "tray forceRedraw null".
    FloatingButtons buttons{messenger.platformEnd(),
                            vpnPlatform,
                            defaults,
                            {.raiseWindow =
                                 [this](MethodChannel& via) {
                                     raisedVia.append(via.name());
                                     AppWindow::sendForceRedraw(via);
                                 },
                             .environment = &environment}};
};

} // namespace

// --- framework and VPN overlay ----------------------------------------------

TEST_F(FloatingButtonsTest, VpnButtonsStandFiftyApartAtTheRightEdgeAndAClickTogglesTheirSlot)
{
    // With two accounts each button carries its slot number as a badge; with one account the badge
    // is left out.
    buttons.handle("setFloatingOverlay",
                   QVariantMap{{"enabled", true},
                               {"accounts", 2},
                               {"targets", QVariantList{target(1, "c1", {{"owner", true}}), target(2, "c2")}}});
    // Queued: nothing before the event loop runs.
    EXPECT_TRUE(buttons.vpn().panels().empty());
    settle();
    ASSERT_EQ(buttons.vpn().panels().size(), 2U);
    // x = 1280 − 40 − 24; y = 760 − 760/3 − 0 − 40, then 50 higher.
    EXPECT_EQ(places(buttons.vpn()), (QList<QPoint>{{1216, 467}, {1216, 417}}));
    RoundOverlayButton& second = *buttons.vpn().panels()[1];
    EXPECT_EQ(second.objectName(), "vpn_c2");
    EXPECT_EQ(second.windowTitle(), "vpn_c2");
    EXPECT_EQ(second.size(), QSize(40, 40));
    EXPECT_TRUE(second.windowFlags() & Qt::WindowStaysOnTopHint);
    // A button lies over other applications, so neither showing nor clicking it may take the focus
    // away from the one in use.
    EXPECT_TRUE(second.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(second.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(second.badge(), QString("2"));
    EXPECT_TRUE(second.isVisible());

    // The flash runs on the manual clock, so it is still lit however long the wait for the call
    // takes, and ends only with the advance by 90 ms.
    click(second);
    EXPECT_TRUE(second.flashActive());
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls, QStringList{R"(tray toggle {"clientId":"c2"})"});
    timers.advance(90);
    EXPECT_FALSE(second.flashActive());
}

TEST_F(FloatingButtonsTest, TheSameListKeepsItsPanelsAndHidingKeepsTheTargets)
{
    const QVariantMap call{{"enabled", true}, {"accounts", 1}, {"targets", QVariantList{target(1, "c1")}}};
    buttons.handle("setFloatingOverlay", call);
    settle();
    ASSERT_EQ(buttons.vpn().panels().size(), 1U);
    // The address is kept to tell a reused panel from a new one at the same place with the same
    // name.
    RoundOverlayButton* first = buttons.vpn().panels()[0];
    EXPECT_FALSE(first->badge().has_value());
    buttons.handle("setFloatingOverlay", call);
    settle();
    ASSERT_EQ(buttons.vpn().panels().size(), 1U);
    EXPECT_EQ(buttons.vpn().panels()[0], first);

    // Another account count alone rebuilds.
    QVariantMap twoAccounts = call;
    // The rebuild replaces the panel, so the pointer taken above is not used from here on.
    twoAccounts["accounts"] = 2;
    buttons.handle("setFloatingOverlay", twoAccounts);
    settle();
    ASSERT_EQ(buttons.vpn().panels().size(), 1U);
    EXPECT_EQ(buttons.vpn().panels()[0]->badge(), QString("1"));

    buttons.handle("setFloatingOverlay", QVariantMap{{"enabled", false}});
    settle();
    EXPECT_TRUE(buttons.vpn().panels().empty());
    // Switching the overlay off removes the panels but not the targets, which is what lets the
    // next call omit the list.
    EXPECT_EQ(buttons.vpn().targets().size(), 1U);
    // Enabled with no targets brings the last list back at its place.
    buttons.handle("setFloatingOverlay", QVariantMap{{"enabled", true}});
    settle();
    EXPECT_EQ(places(buttons.vpn()), (QList<QPoint>{{1216, 467}}));
}

// The rejected entries lack a clientId, have an empty one, give n as a string, or are no map at
// all. Places are counted over accepted targets only, so c4 stands where the first button would,
// at 1216, 467.
TEST_F(FloatingButtonsTest, TargetsWithoutAUsableSlotGetNoButtonAndLeaveNoGap)
{
    buttons.handle("setFloatingOverlay",
                   QVariantMap{{"enabled", true},
                               {"targets", QVariantList{QVariantMap{{"n", 1}}, target(2, ""),
                                                        QVariantMap{{"n", "3"}, {"clientId", "c3"}},
                                                        QString("not a map"), target(4, "c4")}}});
    settle();
    ASSERT_EQ(buttons.vpn().panels().size(), 1U);
    EXPECT_EQ(buttons.vpn().panels()[0]->objectName(), "vpn_c4");
    EXPECT_EQ(buttons.vpn().panels()[0]->pos(), QPoint(1216, 467));
    // A target that does not mention "owner" is not the owner.
    EXPECT_FALSE(buttons.vpn().targets()[0]->owner);
}

TEST_F(FloatingButtonsTest, ADragStoresThePlaceWhichTheNextPanelTakesAndBadStoredPlacesAreIgnored)
{
    // The key ends in the panel's object name, here vpn_c2. A stored place has to be an array of
    // two numbers, so this one is dropped and c2 gets its default.
    defaults.setJson("orbvane_overlay_pos_vpn_c2", nlohmann::ordered_json::array({1, 2, 3}));
    defaults.setJson("orbvane_overlay_pos_vpn_c3", nlohmann::ordered_json::array({-900, -900}));
    const QVariantMap call{{"enabled", true},
                           {"targets", QVariantList{target(1, "c1"), target(2, "c2"), target(3, "c3")}}};
    buttons.handle("setFloatingOverlay", call);
    settle();
    // c2's three numbers are no place; c3's lies off every screen and is
    // pulled onto it.
    EXPECT_EQ(places(buttons.vpn()), (QList<QPoint>{{1216, 467}, {1216, 417}, {0, 0}}));

    RoundOverlayButton& first = *buttons.vpn().panels()[0];
    const QPointF start = first.geometry().center();
    first.pressAt(start);
    // Both drags are measured from the point of the press and do not add up: the panel ends at
    // 1216 − 300 = 916 and 467 − 100 = 367.
    first.dragTo(start + QPointF(-7, 0));
    first.dragTo(start + QPointF(-300, -100));
    first.releaseAt(1);
    settle();
    EXPECT_EQ(first.pos(), QPoint(916, 367));
    // The release that ends a drag must not count as a click, or each move would also toggle the
    // slot.
    EXPECT_TRUE(calls.isEmpty());
    // A second RunnerDefaults on the same path shows that the place was written to the file and is
    // not merely held in memory.
    EXPECT_EQ(RunnerDefaults(defaults.path()).getJson("orbvane_overlay_pos_vpn_c1"),
              nlohmann::ordered_json::array({916, 367}));

    // A new list re-creates the panel where it was left.
    buttons.handle("setFloatingOverlay", QVariantMap{{"enabled", true}, {"targets", QVariantList{target(1, "c1")}}});
    settle();
    EXPECT_EQ(places(buttons.vpn()), (QList<QPoint>{{916, 367}}));
}

TEST_F(FloatingButtonsTest, TheOwnersDiscFollowsTheStatusAndTheMenuActsOnItsSlot)
{
    buttons.handle(
        "setFloatingOverlay",
        QVariantMap{{"enabled", true}, {"targets", QVariantList{target(1, "c1", {{"owner", true}}), target(2, "c2")}}});
    settle();
    auto& vpn = buttons.vpn();
    // The panels are looked up on each call, so the lambda stays right even if the list is
    // rebuilt.
    const auto discs = [&vpn] { return QList<QColor>{vpn.panels()[0]->discColour(), vpn.panels()[1]->discColour()}; };
    EXPECT_EQ(discs(), (QList<QColor>{MenuOverlayController::kBlue, MenuOverlayController::kBlue}));
    // "error" turns the disc back to blue, and "connected" follows it to show that an error does
    // not stick. The second slot is not the owner's and keeps its blue through all four words.
    for (const auto& [word, owner] :
         {std::pair{"connecting", TrayController::kOrange}, std::pair{"connected", MenuOverlayController::kGreen},
          std::pair{"error", MenuOverlayController::kBlue}, std::pair{"connected", MenuOverlayController::kGreen}}) {
        SCOPED_TRACE(word);
        buttons.setStatus(word);
        settle();
        EXPECT_EQ(discs(), (QList<QColor>{owner, MenuOverlayController::kBlue}));
    }

    const auto menuTexts = [](QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    };
    // The loop left the status at "connected", so the owner's menu offers to switch the VPN off
    // while the other slot's still offers to switch it on.
    auto ownerMenu = vpn.buildMenu(vpn.targets()[0]);
    ASSERT_TRUE(ownerMenu);
    EXPECT_EQ(menuTexts(*ownerMenu),
              (QStringList{"Выключить VPN", "---", "Открыть Halvora Connect", "Сменить сервер", "Починить интернет"}));
    auto otherMenu = vpn.buildMenu(vpn.targets()[1]);
    EXPECT_EQ(otherMenu->actions()[0]->text(), "Включить VPN");
    // menuSlot follows the menu built last, so building the second menu has moved it from c1 to
    // c2.
    EXPECT_EQ(vpn.menuSlot()->clientId, "c2");
    // Triggering the items in menu order gives the order of the expected calls. Only the toggle
    // names a slot; the other three go out without arguments.
    for (QAction* action : otherMenu->actions()) {
        if (!action->isSeparator())
            action->trigger();
    }
    ASSERT_TRUE(waitForCalls(4));
    EXPECT_EQ(calls, (QStringList{R"(tray toggle {"clientId":"c2"})", "tray forceRedraw null", "tray changeServer null",
                                  "tray repair null"}));
    // Of the four items only the one that opens the window raises it.
    EXPECT_EQ(raisedVia, QStringList{"orbvane/tray"});
}

TEST_F(FloatingButtonsTest, HoldingAVpnButtonOpensItsMenuOnceAndTheReleaseDoesNothing)
{
    buttons.handle("setFloatingOverlay", QVariantMap{{"enabled", true}, {"targets", QVariantList{target(1, "c1")}}});
    settle();
    RoundOverlayButton& button = *buttons.vpn().panels()[0];
    int menus = 0;
    // A counter replaces the button's own menu action, so no real menu opens during the test.
    button.actions().onMenu = [&menus] { ++menus; };
    button.pressAt(button.geometry().center());
    // The hold is complete at exactly 450 ms: one millisecond earlier nothing has happened.
    timers.advance(449);
    EXPECT_EQ(menus, 0);
    timers.advance(1);
    EXPECT_EQ(menus, 1);
    // The release after a completed hold must neither toggle the slot nor open the menu again. A
    // right click opens the menu at once, with no hold, which makes the second count.
    button.releaseAt(1);
    button.rightRelease();
    EXPECT_EQ(menus, 2);
    settle();
    EXPECT_TRUE(calls.isEmpty());
}

// --- remote access ------------------------------------------------------------

TEST_F(FloatingButtonsTest, RemoteGlobesShowTheServerStateAndTheirMenuRaisesBeforeToggling)
{
    // A refresh may arrive before any list has been set and must then do nothing.
    buttons.handle("refreshRemoteFloatingOverlay", {});
    settle();
    EXPECT_TRUE(buttons.remote().panels().empty());

    buttons.handle(
        "setRemoteFloatingOverlay",
        QVariantMap{{"enabled", true},
                    {"accounts", 2},
                    {"targets", QVariantList{target(1, "a", {{"running", true}, {"remote", true}}), target(2, "b")}}});
    settle();
    ASSERT_EQ(buttons.remote().panels().size(), 2U);
    // The globes start 60 above the VPN buttons' row: 467 − 60 = 407, and the second one stands 50
    // higher still.
    EXPECT_EQ(places(buttons.remote()), (QList<QPoint>{{1216, 407}, {1216, 357}}));
    EXPECT_EQ(buttons.remote().panels()[0]->discColour(), MenuOverlayController::kGreen);
    EXPECT_EQ(buttons.remote().panels()[1]->discColour(), MenuOverlayController::kBlue);
    // A refresh carries no targets, so the colours have to come from the list received last.
    buttons.handle("refreshRemoteFloatingOverlay", {});
    settle();
    EXPECT_EQ(buttons.remote().panels()[0]->discColour(), MenuOverlayController::kGreen);

    auto stopped = buttons.remote().buildMenu(buttons.remote().targets()[1]);
    // Slot b names neither "running" nor "remote", so both count as off: its network access can be
    // switched on, but world access cannot be chosen.
    ASSERT_EQ(stopped->actions().size(), 3);
    EXPECT_EQ(stopped->actions()[1]->text(), "Включить доступ по сети");
    EXPECT_EQ(stopped->actions()[2]->text(), "Доступ по миру");
    EXPECT_FALSE(stopped->actions()[2]->isEnabled());
    // The item that cannot be chosen looks it: drawn as the menu draws a
    // disabled item, not in the off colour of the one above it.
    EXPECT_EQ(menuTitleColour(*stopped, 1), MenuOverlayController::kMenuOff);
    EXPECT_EQ(menuTitleColour(*stopped, 2), stopped->palette().color(QPalette::Disabled, QPalette::Text));
    stopped->actions()[1]->trigger();
    ASSERT_TRUE(waitForCalls(2));
    // The redraw request has to come first, so the window is already raised when the toggle
    // reaches the app.
    EXPECT_EQ(calls, (QStringList{"tray forceRedraw null", R"(tray fsToggle {"clientId":"b"})"}));

    auto running = buttons.remote().buildMenu(buttons.remote().targets()[0]);
    EXPECT_EQ(running->actions()[1]->text(), "Отключить доступ по сети");
    EXPECT_EQ(running->actions()[2]->text(), "Отключить доступ по миру");
    EXPECT_TRUE(running->actions()[2]->isEnabled());
    EXPECT_EQ(menuTitleColour(*running, 2), MenuOverlayController::kMenuOn);
    calls.clear();
    running->actions()[2]->trigger();
    // Clicking the globe itself toggles network access without raising the window, so this adds
    // one call where the menu item added two.
    click(*buttons.remote().panels()[0]);
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(calls, (QStringList{"tray forceRedraw null", R"(tray remoteToggle {"clientId":"a"})",
                                  R"(tray fsToggle {"clientId":"a"})"}));
}

// --- screenshot ---------------------------------------------------------------

TEST_F(FloatingButtonsTest, AScreenshotClearsEveryPanelGrabsAfterADelayAndBringsThemBack)
{
    const QString slot = dir.filePath("Slot");
    // The VPN button is here to show that a capture hides the panels of other overlays too, not
    // just its own.
    buttons.handle("setFloatingOverlay", QVariantMap{{"enabled", true}, {"targets", QVariantList{target(1, "v")}}});
    buttons.handle("setScreenshotOverlay",
                   QVariantMap{{"enabled", true},
                               {"hint", "Снимок экрана"},
                               {"targets", QVariantList{target(1, "s1", {{"path", slot}, {"label", "a@b"}}),
                                                        target(2, "s2", {{"path", "relative/Slot"}}),
                                                        target(3, "s3", {{"path", dir.filePath("x/../../etc")}})}}});
    settle();
    // The relative and the ".." folder are no capture targets.
    ASSERT_EQ(buttons.screenshot().panels().size(), 1U);
    RoundOverlayButton& shot = *buttons.screenshot().panels()[0];
    EXPECT_EQ(shot.objectName(), "shot_s1");
    EXPECT_EQ(shot.pos(), QPoint(1224, 347));
    EXPECT_EQ(shot.toolTip(), "Снимок экрана");
    RoundOverlayButton& vpn = *buttons.vpn().panels()[0];

    // Visibility is noted inside the grab, the one moment that matters: by the time the clock's
    // advance returns, the panels are back.
    QList<bool> visibleAtGrab;
    grab = [&] {
        visibleAtGrab = {shot.isVisible(), vpn.isVisible()};
        QImage screen(1280, 760, QImage::Format_RGB32);
        screen.fill(Qt::darkBlue);
        return screen;
    };
    click(shot);
    // A click first waits out the double-click interval; only then do the panels disappear and the
    // capture delay begin.
    timers.advance(kDoubleClickMs);
    EXPECT_FALSE(shot.isVisible());
    EXPECT_FALSE(vpn.isVisible());
    // The delay is 120 ms from the moment of hiding, which gives the desktop time to redraw
    // without the panels; grabbing sooner could still show them.
    timers.advance(119);
    EXPECT_EQ(grabs, 0);
    timers.advance(1);
    EXPECT_EQ(grabs, 1);
    EXPECT_EQ(visibleAtGrab, (QList<bool>{false, false}));
    EXPECT_TRUE(shot.isVisible());
    EXPECT_TRUE(vpn.isVisible());
    EXPECT_EQ(notesFiles(slot), QStringList{"2026-12-17_09-00-00.jpg"});
    EXPECT_EQ(QImageReader(slot + "/#notes/2026-12-17_09-00-00.jpg").size(), QSize(1280, 760));
    EXPECT_TRUE(alerts.isEmpty());

    // No image: the screen-recording alert, and the panels are back.
    grab = {};
    click(shot);
    // The interval of 400 ms and the delay of 120 ms pass in one advance.
    timers.advance(kDoubleClickMs + 120);
    EXPECT_EQ(alerts, QList<OverlayAlert::Kind>{OverlayAlert::Kind::screenRecording});
    EXPECT_TRUE(shot.isVisible());
    EXPECT_EQ(notesFiles(slot).size(), 1);
}

// The first click of a double click would hide the button for its capture
// and the second would miss it: a click waits out the double-click
// interval, and a double click within it is the long screenshot alone.
TEST_F(FloatingButtonsTest, AScreenshotClickWaitsOutTheDoubleClickIntervalWhichADoubleClickUsesForTheLongOne)
{
    const QString slot = dir.filePath("Slot");
    buttons.handle("setScreenshotOverlay",
                   QVariantMap{{"enabled", true}, {"targets", QVariantList{target(1, "s1", {{"path", slot}})}}});
    settle();
    // The picture never changes, so to the long screenshot the page looks as if it had reached its
    // end after the first scroll.
    grab = [] {
        QImage screen(300, 200, QImage::Format_RGB32);
        screen.fill(Qt::gray);
        return screen;
    };
    RoundOverlayButton& shot = *buttons.screenshot().panels()[0];

    struct Case {
        const char* name;
        int secondClickAfterMs; // none: -1
        bool longShot;
    };
    for (const Case c : {Case{"one click", -1, false}, Case{"a quick double click", 60, true},
                         Case{"a slow double click", 150, true}}) {
        SCOPED_TRACE(c.name);
        // All cases produce the same file name, so a file left by the previous case would hide a
        // capture that saved nothing.
        QDir(slot + "/#notes").removeRecursively();
        click(shot, 1);
        EXPECT_TRUE(shot.isVisible()) << "the button stays for a second click";
        if (c.secondClickAfterMs >= 0) {
            timers.advance(c.secondClickAfterMs);
            // The first click must not have led to a grab by the time the second arrives.
            EXPECT_EQ(grabs, 0);
            click(shot, 2);
        }
        // Long enough for whatever the click started: the interval, the capture delay and the
        // steps of a long screenshot.
        timers.advance(5000);
        // The long one's second grab equals the first (nothing scrolled),
        // so it saves one screen too.
        EXPECT_EQ(notesFiles(slot), QStringList{"2026-12-17_09-00-00.jpg"});
        // The long screenshot scrolls once, sees the same picture again and stops; a plain one
        // never scrolls.
        EXPECT_EQ(scrolls, c.longShot ? 1 : 0);
        EXPECT_TRUE(shot.isVisible());
        EXPECT_FALSE(buttons.screenshot().busy());
        grabs = 0;
        scrolls = 0;
    }

    // A single click acts once the interval has passed, not before.
    QDir(slot + "/#notes").removeRecursively();
    click(shot, 1);
    // At 399 ms the button is still there and at 400 ms it is hidden, so the interval counts from
    // the click to the millisecond.
    timers.advance(kDoubleClickMs - 1);
    EXPECT_TRUE(shot.isVisible());
    timers.advance(1);
    EXPECT_FALSE(shot.isVisible()) << "hidden for the capture";
    timers.advance(ScreenshotOverlayController::kCaptureDelayMs);
    EXPECT_EQ(grabs, 1);
    EXPECT_EQ(scrolls, 0);
}

TEST_F(FloatingButtonsTest, ALongScreenshotStitchesTheScrolledPageAndStopsAtItsLimits)
{
    const QString slot = dir.filePath("Slot");
    buttons.handle("setScreenshotOverlay",
                   QVariantMap{{"enabled", true}, {"targets", QVariantList{target(1, "s1", {{"path", slot}})}}});
    settle();
    // This variable hides the helper function target() for the rest of the test, so lists have to
    // be built before it.
    const auto target = buttons.screenshot().targets()[0];

    // A 2000-row page in a 400-row window that scrolls 300 rows a step.
    const QImage page = tallPage(2000);
    int scrolled = 0;
    // The last full window starts at row 1600, so scrolling further shows the same rows again, and
    // that ends the capture. The steps give 400 + 5 × 300 = 1900 rows, and the sixth adds the
    // remaining 100.
    grab = [&] { return page.copy(0, std::min(scrolled, 1600), page.width(), 400); };
    // This replaces the fixture's counter, so scrolls stays at zero in this test.
    environment.scrollDown = [&] { scrolled += 300; };
    // Calling the controller directly passes over the click and its interval: the overlay is busy
    // and its panel hidden as soon as the call returns.
    buttons.screenshot().captureLong(target);
    EXPECT_TRUE(buttons.screenshot().busy());
    EXPECT_FALSE(buttons.screenshot().panels()[0]->isVisible());
    buttons.screenshot().captureLong(target); // ignored while busy
    timers.advance(60000);
    EXPECT_FALSE(buttons.screenshot().busy());
    EXPECT_TRUE(buttons.screenshot().panels()[0]->isVisible());
    ASSERT_EQ(notesFiles(slot), QStringList{"2026-12-17_09-00-00.jpg"});
    const QImage saved(slot + "/#notes/2026-12-17_09-00-00.jpg");
    // The height equals the page's own, so every overlap was found and cut: neither doubled nor
    // missing rows.
    EXPECT_EQ(saved.size(), QSize(160, 2000));

    // Screens that never overlap: at most 20 grabs; tall ones: until
    // 30,000 rows are reached.
    struct Case {
        int rows;
        int expectedGrabs;
        int expectedHeight;
    };
    // 20 grabs of 400 rows make 8000 and stay under the row limit; with 2000 rows a grab the limit
    // of 30,000 is reached after 15, before the grabs run out.
    for (const Case c : {Case{400, 20, 8000}, Case{2000, 15, 30000}}) {
        SCOPED_TRACE(c.rows);
        int step = 0;
        grabs = 0;
        grab = [&] {
            QImage screen(64, c.rows, QImage::Format_RGB32);
            // Each step is 12 levels lighter, from 10 to 238 over 20 grabs, so no screen equals
            // the one before and the colour stays within range.
            const int level = 10 + 12 * step;
            screen.fill(qRgb(level, level, level));
            return screen;
        };
        // Both functions refer to variables of this pass of the loop, so they have to be set anew
        // before each capture.
        environment.scrollDown = [&] { ++step; };
        QDir(slot + "/#notes").removeRecursively();
        buttons.screenshot().captureLong(target);
        timers.advance(60000);
        EXPECT_EQ(grabs, c.expectedGrabs);
        ASSERT_EQ(notesFiles(slot).size(), 1);
        // The reader takes the size from the file's header, without decoding 30,000 rows.
        EXPECT_EQ(QImageReader(slot + "/#notes/" + notesFiles(slot)[0]).size().height(), c.expectedHeight);
    }
}

TEST_F(FloatingButtonsTest, ALongScreenshotNeedsScrollingAndAnImage)
{
    const QString slot = dir.filePath("Slot");
    buttons.handle("setScreenshotOverlay",
                   QVariantMap{{"enabled", true}, {"targets", QVariantList{target(1, "s1", {{"path", slot}})}}});
    settle();
    const auto target = buttons.screenshot().targets()[0];
    // Without permission to scroll the capture ends before it begins: the alert comes at once,
    // with no clock advance, and the controller is not left busy.
    canScroll = false;
    buttons.screenshot().captureLong(target);
    EXPECT_EQ(alerts, QList<OverlayAlert::Kind>{OverlayAlert::Kind::accessibility});
    EXPECT_FALSE(buttons.screenshot().busy());
    canScroll = true;
    // Here the failure shows only when the grab is made, after the delay, so the clock has to move
    // first.
    buttons.screenshot().captureLong(target); // no image at all
    timers.advance(1000);
    EXPECT_EQ(alerts.last(), OverlayAlert::Kind::screenRecording);
    EXPECT_FALSE(buttons.screenshot().busy());
    EXPECT_TRUE(notesFiles(slot).isEmpty());
}

TEST_F(FloatingButtonsTest, TheRecordingMarkFollowsTheAppsAnswerAndHidesTheOtherOverlays)
{
    buttons.handle("setFloatingOverlay", QVariantMap{{"enabled", true}, {"targets", QVariantList{target(1, "v")}}});
    buttons.handle("setScreenshotOverlay",
                   QVariantMap{{"enabled", true},
                               {"accounts", 2},
                               {"targets", QVariantList{target(1, "A", {{"path", dir.filePath("A")}}),
                                                        target(2, "B", {{"path", dir.filePath("B")}})}}});
    settle();
    RoundOverlayButton& a = *buttons.screenshot().panels()[0];
    RoundOverlayButton& b = *buttons.screenshot().panels()[1];
    RoundOverlayButton& vpn = *buttons.vpn().panels()[0];

    // The mark follows the app's reply and not the press, so the test decides with this value
    // whether a recording has started.
    answers["recordToggle"] = true;
    a.pressAt(a.geometry().center());
    // Past the 450 ms of a hold, so the press toggles the recording and the release adds nothing:
    // one call is expected.
    timers.advance(500);
    a.releaseAt(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.recording(); }, 20000));
    EXPECT_EQ(calls, QStringList{R"(vpn recordToggle {"clientId":"A"})"});
    EXPECT_FALSE(b.recording());
    // The other screenshot button stays while a recording runs; the overlays of other kinds are
    // hidden until it ends.
    EXPECT_TRUE(b.isVisible());
    EXPECT_FALSE(vpn.isVisible());

    // While red no hold starts, and a click stops the recording.
    answers["recordToggle"] = false;
    a.pressAt(a.geometry().center());
    timers.advance(2000);
    // The clock is not advanced after this release, so a click that stops a recording is sent at
    // once and does not wait for a second click.
    a.releaseAt(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.recording(); }, 20000));
    EXPECT_EQ(calls.size(), 2);
    EXPECT_TRUE(vpn.isVisible());

    // A missing handler counts as not recording.
    answers.remove("recordToggle");
    buttons.screenshot().toggleRecording(buttons.screenshot().targets()[1]);
    // The call is recorded before the missing handler is reported, so the events still have to run
    // for the failure to get back to the controller.
    ASSERT_TRUE(waitForCalls(3));
    settle();
    EXPECT_FALSE(buttons.screenshot().recordingClientId().has_value());
}

TEST_F(FloatingButtonsTest, CaptureForTheLauncherRefusesFoldersOutsideAnAbsolutePath)
{
    grab = [] {
        QImage screen(100, 80, QImage::Format_RGB32);
        screen.fill(Qt::red);
        return screen;
    };
    // An empty path, a relative one and one with ".." are each refused before anything is grabbed,
    // although far more than the capture delay passes.
    for (const QString& path : {QString(), QString("Slot"), dir.filePath("Slot/../..")}) {
        buttons.screenshot().captureExternal(path);
        timers.advance(1000);
    }
    EXPECT_EQ(grabs, 0);
    // No screenshot list has been set here, so this way of capturing does not need the overlay to
    // be enabled. There is no click interval either, just the 120 ms.
    buttons.screenshot().captureExternal(dir.filePath("Slot"));
    timers.advance(120);
    EXPECT_EQ(notesFiles(dir.filePath("Slot")), QStringList{"2026-12-17_09-00-00.jpg"});
}

// --- capture overlays -----------------------------------------------------------

TEST_F(FloatingButtonsTest, CaptureButtonsCallTheAppWithTheirSlotAndActivateWhereTheyShould)
{
    // One list serves all four overlays, which shows that keys an overlay has no use for do not
    // disturb it.
    const QVariantMap list{{"enabled", true},
                           {"targets", QVariantList{target(1, "c1", {{"path", "/p"}, {"label", "x"}})}}};
    for (const char* method : {"setPhotoOverlay", "setNotesOverlay", "setTextNoteOverlay", "setVoiceOverlay"})
        buttons.handle(method, list);
    settle();
    const auto& photo = *buttons.photo().panels()[0];
    EXPECT_EQ(photo.objectName(), "photo_c1");
    // The cast relies on the photo overlay building its panels as ScreenshotOverlayButton, the
    // type that has a glyph.
    EXPECT_EQ(static_cast<const ScreenshotOverlayButton&>(photo).glyph(), Glyph::camera);
    // The default rows lie 100 apart: photo at 247, notes at 147, text note and voice at 47.
    EXPECT_EQ(photo.pos(), QPoint(1224, 247));
    EXPECT_EQ(buttons.notes().panels()[0]->pos(), QPoint(1224, 147));
    // The text note and the voice button start at the same place.
    EXPECT_EQ(buttons.textNote().panels()[0]->pos(), QPoint(1224, 47));
    EXPECT_EQ(buttons.voice().panels()[0]->pos(), QPoint(1224, 47));

    // The first click finds the app in the background and reports openedApp as true; activating
    // sets active, so the second click reports false.
    active = false;
    click(*buttons.photo().panels()[0]);
    EXPECT_EQ(activations, 1);
    click(*buttons.photo().panels()[0]); // now in front
    RoundOverlayButton& photoButton = *buttons.photo().panels()[0];
    photoButton.pressAt(photoButton.geometry().center());
    // Holding the photo button sends "scan" in place of "shoot", and the release does not add a
    // "shoot" of its own.
    timers.advance(500);
    photoButton.releaseAt(1);
    click(*buttons.notes().panels()[0]);
    RoundOverlayButton& notesButton = *buttons.notes().panels()[0];
    notesButton.pressAt(notesButton.geometry().center());
    timers.advance(500); // holding a notes button sends nothing
    notesButton.releaseAt(1);
    active = false;
    click(*buttons.textNote().panels()[0]);
    ASSERT_TRUE(waitForCalls(5));
    EXPECT_EQ(calls, (QStringList{R"(vpn photoAction {"action":"shoot","clientId":"c1","openedApp":true})",
                                  R"(vpn photoAction {"action":"shoot","clientId":"c1","openedApp":false})",
                                  R"(vpn photoAction {"action":"scan","clientId":"c1","openedApp":false})",
                                  R"(vpn notesFromClipboard {"clientId":"c1"})", R"(vpn textNote {"clientId":"c1"})"}));
    // Five calls but four activations, so bringing the app forward does not go with every press.
    // The app was in the background for just two of them, so activation is also asked for when it
    // is already in front.
    EXPECT_EQ(activations, 4);
}

TEST_F(FloatingButtonsTest, TheVoiceMarkFollowsEachReply)
{
    buttons.handle("setVoiceOverlay",
                   QVariantMap{{"enabled", true}, {"targets", QVariantList{target(1, "A"), target(2, "B")}}});
    settle();
    // Read through the controller each time, so the same check still works after the rebuild at
    // the end.
    const auto marks = [this] {
        return QList<bool>{buttons.voice().panels()[0]->recording(), buttons.voice().panels()[1]->recording()};
    };
    answers["voiceToggle"] = true;
    click(*buttons.voice().panels()[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks() == QList<bool>{true, false}; }, 20000));
    // The app answers true for B while A records: the mark moves to B.
    buttons.voice().tap(*buttons.voice().targets()[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks() == QList<bool>{false, true}; }, 20000));
    // QVariant's own conversion would make true of the string "yes"; a reply that is not a bool
    // has to count as not recording.
    answers["voiceToggle"] = "yes";
    buttons.voice().tap(*buttons.voice().targets()[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return marks() == QList<bool>{false, false}; }, 20000));
    // The mark survives a rebuild.
    answers["voiceToggle"] = true;
    buttons.voice().tap(*buttons.voice().targets()[0]);
    // The mark must have settled on A before the new list is sent, or the rebuild would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return buttons.voice().recordingClientId() == QString("A"); }, 20000));
    // The account count has changed, so the panels are new and the mark can come only from what
    // the controller remembers.
    buttons.handle(
        "setVoiceOverlay",
        QVariantMap{{"enabled", true}, {"accounts", 2}, {"targets", QVariantList{target(1, "A"), target(2, "B")}}});
    settle();
    EXPECT_EQ(marks(), (QList<bool>{true, false}));
}

// --- folder launcher --------------------------------------------------------------

TEST_F(FloatingButtonsTest, TheLauncherUnfoldsFiveSubButtonsUpOrDownAndEachPressActsAndFolds)
{
    // A stored place low on the screen gives the first launcher room for its row above it.
    defaults.setJson("orbvane_overlay_pos_launcher_c1", nlohmann::ordered_json::array({1000, 500}));
    QStringList screenshots;
    buttons.launcher().setOnScreenshot([&screenshots](const QString& path) { screenshots.append(path); });
    buttons.handle("setFolderLauncherOverlay",
                   QVariantMap{{"enabled", true},
                               {"targets", QVariantList{target(1, "c1", {{"path", "/home/u/Slot"}}),
                                                        target(2, "c2", {{"path", "Slot"}})}}});
    settle();
    auto& launcher = buttons.launcher();
    // Unlike the screenshot overlay, the launcher keeps a target whose folder is relative; only
    // its screenshot sub-button is without effect.
    ASSERT_EQ(launcher.panels().size(), 2U);
    // c2 has no place of its own: the second default of the pass (the
    // stored place took the first).
    EXPECT_EQ(places(launcher), (QList<QPoint>{{1000, 500}, {1224, 37}}));

    const auto childPlaces = [](const OverlayTarget& target) {
        QList<QPoint> result;
        for (const auto& child : target.children)
            result.append(child->pos());
        return result;
    };
    auto& up = *launcher.targets()[0];
    click(*up.panel);
    ASSERT_TRUE(up.expanded);
    // The sub-buttons stand 50 apart, starting next to the launcher. Upward from 500 the last is
    // at 250; from the second launcher's 37 it would be at −213, off the screen, so that row opens
    // downward.
    EXPECT_EQ(childPlaces(up), (QList<QPoint>{{1000, 450}, {1000, 400}, {1000, 350}, {1000, 300}, {1000, 250}}));
    for (const auto& child : up.children) {
        EXPECT_TRUE(child->objectName().isEmpty());
        EXPECT_TRUE(child->isVisible());
    }
    // The title is the launcher's own name with the action added; the object name stays empty.
    EXPECT_EQ(up.children[0]->windowTitle(), "launcher_c1_clipboard");

    // The launcher near the top opens downward; its folder was relative, so
    // the screenshot sub-button does nothing.
    auto& down = *launcher.targets()[1];
    click(*down.panel);
    EXPECT_EQ(childPlaces(down), (QList<QPoint>{{1224, 87}, {1224, 137}, {1224, 187}, {1224, 237}, {1224, 287}}));
    click(*down.children[1]);
    EXPECT_FALSE(down.expanded);
    EXPECT_TRUE(screenshots.isEmpty());

    // A tap folds; a screenshot through any overlay hides the row and
    // brings it back open.
    click(*up.panel);
    EXPECT_FALSE(up.expanded);
    click(*up.panel);
    // No grab function is set, so this capture ends without an image, and the row must come back
    // all the same.
    buttons.screenshot().captureExternal(dir.filePath("Other"));
    EXPECT_FALSE(up.children[0]->isVisible());
    timers.advance(120);
    EXPECT_TRUE(up.expanded);
    EXPECT_TRUE(up.children[0]->isVisible());

    // Each sub-button acts for its slot and folds the row.
    active = false;
    for (int i = 0; i < 5; ++i) {
        // Each press folds the row and destroys its sub-buttons, so it has to be opened again for
        // the next one. In the first pass it is still open from the capture above, and a click
        // would close it.
        if (!up.expanded)
            click(*up.panel);
        click(*up.children[static_cast<size_t>(i)]);
        EXPECT_FALSE(up.expanded);
        EXPECT_TRUE(up.children.empty());
    }
    // Five presses make four calls: the screenshot sub-button goes to the handler set above and
    // not over the channel.
    ASSERT_TRUE(waitForCalls(4));
    settle();
    EXPECT_EQ(calls, (QStringList{R"(vpn notesFromClipboard {"clientId":"c1"})", R"(vpn voiceToggle {"clientId":"c1"})",
                                  R"(vpn photoAction {"action":"shoot","clientId":"c1","openedApp":true})",
                                  R"(vpn recordToggle {"clientId":"c1"})"}));
    EXPECT_EQ(screenshots, QStringList{"/home/u/Slot"});

    // A new list folds every row.
    click(*up.panel);
    buttons.handle("setFolderLauncherOverlay", QVariantMap{{"enabled", false}});
    settle();
    EXPECT_TRUE(launcher.panels().empty());
    EXPECT_FALSE(launcher.targets()[0]->expanded);
}

// Runs the buttons behind a whole VpnChannel instead of calling handle, so the calls pass through
// the messenger. Each setter must answer null without waiting for its panels, which appear once
// the event loop has run.
TEST(FloatingButtonsChannel, TheNineSettersAnswerNullAtOnceAndTheButtonsFollow)
{
    TempDir dir;
    InProcessMessenger messenger;
    RunnerDefaults defaults(dir.filePath("runner.json"));
    LoginItem loginItem(dir.filePath("entry.desktop"), QStringLiteral("/opt/halvora/halvora-connect"));
    ManualClock clock;
    ManualTimerSource timers(clock);
    OverlayEnvironment environment;
    environment.defaults = &defaults;
    environment.timers = &timers;
    environment.screens = [] { return QList<QRect>{QRect(0, 0, 1280, 760)}; };
    // The dependencies refer to the locals above, which are declared before the channel so that
    // they outlive it.
    VpnChannelDependencies dependencies{defaults, loginItem, layoutUnder(dir.path())};
    dependencies.overlayEnvironment = &environment;
    VpnChannel vpn(messenger.platformEnd(), std::move(dependencies));
    MethodChannel app(QStringLiteral("orbvane/vpn"), messenger.appEnd());
    ASSERT_TRUE(vpn.floatingButtons());
    // One list has to suit every overlay: the screenshot overlay accepts a target only with an
    // absolute folder, hence the path.
    const QVariantMap list{{"enabled", true}, {"targets", QVariantList{target(1, "c1", {{"path", "/p"}})}}};
    for (const QString& method : FloatingButtons::setterMethods()) {
        SCOPED_TRACE(method.toStdString());
        // An invalid QVariant is how a null answer arrives.
        EXPECT_FALSE(runTask(app.invokeMethod(method, list)).isValid());
    }
    QCoreApplication::processEvents();
    FloatingButtons& buttons = *vpn.floatingButtons();
    // The object name is each overlay's prefix followed by the client id, so this also shows that
    // each setter reached its own overlay.
    for (const OverlayTargetHost* host : std::initializer_list<const OverlayTargetHost*>{
             &buttons.vpn(), &buttons.remote(), &buttons.screenshot(), &buttons.photo(), &buttons.notes(),
             &buttons.textNote(), &buttons.voice(), &buttons.launcher()}) {
        SCOPED_TRACE(host->placement().prefix.toStdString());
        ASSERT_EQ(host->panels().size(), 1U);
        EXPECT_EQ(host->panels()[0]->objectName(), host->placement().prefix + "c1");
    }
    // The status fan-out reaches the VPN overlay.
    EXPECT_FALSE(runTask(app.invokeMethod("setFloatingOverlay",
                                          QVariantMap{{"enabled", true},
                                                      {"targets", QVariantList{target(1, "c1", {{"owner", true}})}}}))
                     .isValid());
    // The list now marks c1 as the owner, as only the owner's disc follows the status; it has to
    // be in place before the signal is sent.
    QCoreApplication::processEvents();
    emit vpn.statusChanged("connected");
    // The status may pass through more than one queued step before the disc is repainted, so the
    // events are run twice.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(buttons.vpn().panels()[0]->discColour(), MenuOverlayController::kGreen);
}
