#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "core/i18n/app_locales.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/manual_timer_source.h"
#include "features/container/app_container.h"
#include "features/data_notice/data_collection_gate.h"
#include "features/diagnostics/ui_self_heal_scope.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/app_theme_mode_notifier.h"
#include "features/router/app_router.h"
#include "features/screens/page_stack.h"
#include "features/shell/app_shell.h"
#include "features/shell/reset_tick_notifier.h"
#include "features/shell/root_view.h"
#include "features/shell/shell_services.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_bottom_bar.h"
#include "features/widgets/navigation_item.h"
#include "features/widgets/navigation_rail.h"
#include "features/widgets/tv_keyboard_screen.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/test_paths.h"
#include "theme/animations_off.h"
#include "theme/theme_scope.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// The root view over a container, with the runner's end of "orbvane/window"
// recorded. The data notice is acknowledged unless a test wants it.
class RootViewTest : public ::testing::Test {
protected:
    ~RootViewTest() override
    {
        view.reset();
        container.reset();
        // Settings writes a page started land before the services go.
        for (int round = 0; round < 10; ++round) {
            orbvane::test::settle();
            fixture.flush();
        }
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    RootView& open(int width = 1200, int height = 800, bool noticeSeen = true)
    {
        if (noticeSeen)
            runTask(routing().setDataNoticeSeen());
        windowChannel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            brightness.append(call.argument(QStringLiteral("dark")).toBool());
            co_return QVariant();
        });
        container = std::make_unique<AppContainer>(fixture.services(), messenger.appEnd(), reporter, timers);
        // The home session's start-up work outlives a test's container.
        container->setRunsForegroundSession(false);
        view = std::make_unique<RootView>(*container);
        view->resize(width, height);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    RoutingRepository& routing() { return fixture.services().routing(); }
    AppShell& shell() { return *view->shell(); }
    QString pageTitle() { return shell().page()->findChild<AppBar*>()->title(); }

    AnimationsOff animationsOff;
    test::CoreServicesFixture fixture{
        0, BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")}};
    ManualTimerSource timers{fixture.clock()};
    ErrorReporter reporter{fixture.clock(), timers};
    InProcessMessenger messenger;
    MethodChannel windowChannel{QStringLiteral("orbvane/window"), messenger.platformEnd()};
    QList<bool> brightness;
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<RootView> view;
};

} // namespace

// Every page lives inside the wrappers, outermost first.
TEST_F(RootViewTest, WrapsTheShellInTheChainInItsOrder)
{
    open();
    QStringList chain;
    for (QWidget* w = view->shell()->parentWidget(); w != view.get(); w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            chain.prepend(w->objectName());
    }
    EXPECT_EQ(chain, (QStringList{"trayBridge", "uiSelfHealScope", "appLockGate", "greenBackground",
                                  "dataCollectionGate", "floatingButtonOverlay"}));
}

// A view that failed to build asks for a heal: the page tree inside the
// self-heal scope is built afresh, in the same chain.
TEST_F(RootViewTest, ASelfHealBuildsThePageAgainInsideTheScope)
{
    open();
    QPointer<AppShell> old = view->shell();
    auto* scope = view->findChild<UiSelfHealScope*>();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(old);
    EXPECT_TRUE(scope->isAncestorOf(old));

    reporter.scheduleSelfHeal();
    timers.advance(ErrorReporter::kHealStepMs);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(old.isNull());
    ASSERT_TRUE(view->shell());
    EXPECT_TRUE(scope->isAncestorOf(view->shell()));
    EXPECT_TRUE(view->shell()->isVisible());
    EXPECT_TRUE(view->dataCollectionGate());
}

TEST_F(RootViewTest, ShowsTheBottomBarTheRailAndTheExtendedRailByWidth)
{
    struct Case {
        int width;
        AppShell::Layout layout;
    };
    open(400);
    for (const Case& c :
         {Case{699, AppShell::Layout::bottomBar}, Case{720, AppShell::Layout::rail}, Case{1099, AppShell::Layout::rail},
          Case{1100, AppShell::Layout::extendedRail}, Case{400, AppShell::Layout::bottomBar}}) {
        SCOPED_TRACE(c.width);
        view->resize(c.width, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(shell().currentLayout(), c.layout);
        auto* bar = shell().findChild<AppBottomBar*>();
        auto* rail = shell().findChild<NavigationRail*>();
        EXPECT_EQ(bar->isVisible(), c.layout == AppShell::Layout::bottomBar);
        EXPECT_EQ(rail->isVisible(), c.layout != AppShell::Layout::bottomBar);
        EXPECT_EQ(rail->isExtended(), c.layout == AppShell::Layout::extendedRail);
        EXPECT_EQ(bar->count(), 7);
        EXPECT_EQ(rail->count(), 7);
    }
}

TEST_F(RootViewTest, ATapOnTheThirdDestinationOpensTheFolderBrowserAndSelectsItsTab)
{
    open(400);
    auto* bar = shell().findChild<AppBottomBar*>();
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_EQ(pageTitle(), "Halvora Connect");
    QTest::mouseClick(bar->item(2), Qt::LeftButton);
    EXPECT_EQ(container->shell().router().location(), "/folder-browser");
    EXPECT_EQ(bar->selectedIndex(), 2);
    EXPECT_EQ(pageTitle(), "My folder");
    EXPECT_EQ(container->fileManager().folderBrowserResetTick().state(), 1);

    container->shell().router().go("/servers/edit/x");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->selectedIndex(), 6);
    EXPECT_EQ(pageTitle(), "Edit");
}

// Choosing a tab closes what lies over the shell first.
TEST_F(RootViewTest, ChoosingATabClosesAnOpenDialog)
{
    open(400);
    auto* dialog = new AlertDialog(shell().page(), AlertDialog::Texts{"Title", "Message", "Cancel", "OK"});
    QSignalSpy finished(dialog, &ModalOverlay::finished);
    dialog->open();
    shell().model().goTo(QStringLiteral("/settings"));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(container->shell().router().location(), "/settings");
}

// A fast horizontal swipe over the page of a narrow window moves one tab
// along; a rightward one from home would reach the account tab and does
// nothing.
TEST_F(RootViewTest, SwipesMoveBetweenTabsInANarrowWindow)
{
    open(400);
    QWidget* page = shell().page();
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(100, 310));
    EXPECT_EQ(container->shell().router().location(), "/folder-browser");

    container->shell().router().go("/");
    page = shell().page();
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(container->shell().router().location(), "/");
}

// In a wide window the rail takes the focus first; the arrow towards the
// page moves it there and the arrow back returns it to the rail.
TEST_F(RootViewTest, ArrowKeysMoveTheFocusBetweenTheRailAndThePage)
{
    open(1200);
    // A page of one control, pushed over the settings: the arrow back from
    // it reaches the rail.
    container->shell().router().go("/settings");
    QCoreApplication::processEvents();
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->addWidget(new QPushButton(QStringLiteral("only")));
    auto pushed = shell().pages().push(page);
    QCoreApplication::processEvents();
    auto* rail = shell().findChild<NavigationRail*>();
    auto* content = shell().findChild<QWidget*>(QStringLiteral("content"));
    const auto inside = [](QWidget* outer) {
        QWidget* focused = QApplication::focusWidget();
        return focused && (focused == outer || outer->isAncestorOf(focused));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return inside(rail); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(inside(content));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(inside(rail));
}

// Left inside the page walks its controls towards the rail one at a time
// and reaches the rail only at the page's edge; in Arabic the arrows swap.
TEST_F(RootViewTest, TheArrowTowardsTheRailWalksThePageFirst)
{
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        runTask(routing().setAppLocale(QString::fromLatin1(rtl ? "ar" : "en")));
        open(1200);
        ASSERT_EQ(shell().layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        auto* first = new QPushButton(QStringLiteral("first"));
        auto* second = new QPushButton(QStringLiteral("second"));
        row->addWidget(first);
        row->addWidget(second);
        auto pushed = shell().pages().push(page);
        QCoreApplication::processEvents();
        auto* rail = shell().findChild<NavigationRail*>();
        const int towardsRail = rtl ? Qt::Key_Right : Qt::Key_Left;
        // In either direction the second button is the one farther from
        // the rail.
        second->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return second->hasFocus(); }, 5000));
        QTest::keyClick(second, static_cast<Qt::Key>(towardsRail));
        EXPECT_TRUE(first->hasFocus());
        QTest::keyClick(first, static_cast<Qt::Key>(towardsRail));
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && (focused == rail || rail->isAncestorOf(focused)));
        view.reset();
        container.reset();
    }
}

// A swipe counts by the speed it ends with, not its average.
TEST_F(RootViewTest, ASwipeIsJudgedOnItsEndVelocity)
{
    open(400);
    QWidget* page = shell().page();
    // A slow start then a quick flick: a swipe.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(300, 300));
    for (int x = 290; x >= 250; x -= 10) {
        fixture.clock().advance(200);
        QTest::mouseMove(page, QPoint(x, 300));
    }
    fixture.clock().advance(30);
    QTest::mouseMove(page, QPoint(200, 300));
    fixture.clock().advance(30);
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(150, 300));
    EXPECT_EQ(container->shell().router().location(), "/folder-browser");

    // A quick drag that rests before the lift: no swipe, though its average
    // speed is well over the threshold.
    page = shell().page();
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(300, 300));
    fixture.clock().advance(40);
    QTest::mouseMove(page, QPoint(100, 300));
    fixture.clock().advance(300);
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(100, 300));
    EXPECT_EQ(container->shell().router().location(), "/folder-browser");
}

// The remote control's OK key activates the focused control.
TEST_F(RootViewTest, TheSelectKeyActivatesTheFocusedTab)
{
    open(400);
    auto* item = shell().findChild<AppBottomBar*>()->item(6);
    item->setFocus();
    QTest::keyClick(item, Qt::Key_Select);
    EXPECT_TRUE(QTest::qWaitFor([&] { return container->shell().router().location() == "/settings"; }, 5000));
}

// On a focused text field the OK key brings up the on-screen keyboard; its
// text goes into the field on Done.
TEST_F(RootViewTest, TheSelectKeyOnATextFieldOpensTheKeyboard)
{
    open(400);
    auto* field = new QLineEdit(QStringLiteral("ab"), shell().page());
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Select);
    TvKeyboardScreen* keyboard = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (keyboard = view->findChild<TvKeyboardScreen*>()) != nullptr; }, 5000));
    keyboard->finish(QStringLiteral("abc"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == "abc"; }, 5000));
}

TEST_F(RootViewTest, TheDataNoticeComesFirstAndReturnAcknowledgesItForGood)
{
    open(1200, 800, false);
    DataCollectionGate* gate = view->dataCollectionGate();
    EXPECT_TRUE(gate->noticeShown());
    auto* title = gate->findChild<QLabel*>(QStringLiteral("dataNoticeTitle"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisible());
    EXPECT_FALSE(shell().isVisible());
    const QString shots = QString::fromStdString(test::buildDir()) + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(view->grab().save(shots + QStringLiteral("/data_notice.png")));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gate->noticeShown(); }, 5000));
    EXPECT_TRUE(shell().isVisible());
    EXPECT_TRUE(routing().getDataNoticeSeen());

    // Built again (a later start, or a change of language), the gate goes
    // straight to the content.
    view.reset();
    view = std::make_unique<RootView>(*container);
    EXPECT_FALSE(view->dataCollectionGate()->noticeShown());
}

TEST_F(RootViewTest, AThemeFlipSendsTheWindowsBrightnessOnce)
{
    open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return brightness.size() == 1; }, 5000));
    EXPECT_EQ(brightness, QList<bool>{false});
    runTask(container->preferenceNotifiers().appThemeMode().set(ThemeMode::dark));
    EXPECT_TRUE(QTest::qWaitFor([&] { return brightness.size() == 2; }, 5000));
    EXPECT_TRUE(view->themeScope().target().isDark());
    runTask(container->preferenceNotifiers().appThemeMode().set(ThemeMode::dark));
    QCoreApplication::processEvents();
    EXPECT_EQ(brightness, (QList<bool>{false, true}));
}

// The window's language sets the direction of every view: Arabic right to
// left, the others left to right.
TEST_F(RootViewTest, LaysTheWindowOutInTheDirectionOfItsLanguage)
{
    struct Case {
        const char* saved;
        Qt::LayoutDirection direction;
        const char* home;
    };
    runTask(routing().setAppLocale(QStringLiteral("ar")));
    open(400);
    for (const Case& c : {Case{"ar", Qt::RightToLeft, "الرئيسية"}, Case{"de", Qt::LeftToRight, "Start"},
                          Case{"ar", Qt::RightToLeft, "الرئيسية"}, Case{"ru", Qt::LeftToRight, "Главная"}}) {
        SCOPED_TRACE(c.saved);
        runTask(container->preferenceNotifiers().appLocale().set(QString::fromUtf8(c.saved)));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::layoutDirection(), c.direction);
        EXPECT_EQ(view->layoutDirection(), c.direction);
        EXPECT_EQ(shell().layoutDirection(), c.direction);
        EXPECT_EQ(view->texts().localeName(), c.saved);
        // The home page's bar shows the brand; its tab names it in the language.
        EXPECT_EQ(shell().findChild<AppBottomBar*>()->item(1)->accessibleName(), QString::fromUtf8(c.home));
    }
}

TEST_F(RootViewTest, ASavedLanguageWithoutACatalogueFallsBackToTheSystems)
{
    runTask(routing().setAppLocale(QStringLiteral("sv")));
    open();
    std::optional<LocaleTag> system;
    try {
        system = LocaleTag::parse(QLocale::system().name());
    } catch (const InvalidLocaleError&) {
    }
    EXPECT_EQ(view->texts().localeName(), AppLocales::windowLanguage(std::nullopt, system));
    EXPECT_EQ(routing().getAppLocale(), "sv");
}

// The frame as it looks, into screenshots/ of the build folder: light and
// dark, narrow and wide, in English, Russian and Arabic.
TEST_F(RootViewTest, GrabsTheFrameInEachThemeWidthAndScript)
{
    open(400, 760);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("screenshots")));
    for (const char* language : {"en", "ru", "ar"}) {
        runTask(container->preferenceNotifiers().appLocale().set(QString::fromUtf8(language)));
        for (const bool dark : {false, true}) {
            runTask(container->preferenceNotifiers().appThemeMode().set(dark ? ThemeMode::dark : ThemeMode::light));
            for (const int width : {400, 1200}) {
                view->resize(width, width == 400 ? 760 : 800);
                QCoreApplication::processEvents();
                const QString name = QStringLiteral("screenshots/frame_%1_%2_%3.png")
                                         .arg(QString::fromUtf8(language), dark ? "dark" : "light")
                                         .arg(width);
                EXPECT_TRUE(view->grab().save(name)) << name.toStdString();
            }
        }
    }
}

// The active slot's account record binds the slot's file server to this
// device as the account knows it.
TEST(RootViewAccount, TheActiveAccountReachesItsSlotsFileServer)
{
    AnimationsOff animationsOff;
    test::FakeHttpServer server;
    test::CoreServicesFixture fixture(0, BillingApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(server.port()),
                                                           QStringLiteral("http://127.0.0.1:1")});
    auto& routing = fixture.services().routing();
    runTask(routing.setDataNoticeSeen());
    const QString slot = routing.getOrCreateClientId();
    server.on("GET", "/app/account/" + slot.toUtf8(), test::FakeHttpReply{.body = R"({
        "client_id": "x", "email": "ann@example.org", "fs_dav_secret": "davpass1",
        "devices": [{"device_id": 7, "name": "Phone", "ip": "10.0.0.2", "status": "active",
                     "created_at": "2026-01-01T00:00:00Z"},
                    {"device_id": 42, "name": "Work laptop", "ip": "10.0.0.3", "status": "active",
                     "is_current": true, "created_at": "2026-01-01T00:00:00Z"}]})"});
    InProcessMessenger messenger;
    MethodChannel window(QStringLiteral("orbvane/window"), messenger.platformEnd());
    window.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariant(); });
    ManualTimerSource timers(fixture.clock());
    ErrorReporter reporter(fixture.clock(), timers);
    {
        AppContainer container(fixture.services(), messenger.appEnd(), reporter, timers);
        container.setRunsForegroundSession(false);
        RootView view(container);
        FileServerController* fileServer = fixture.services().fileServerController(slot);
        ASSERT_TRUE(fileServer);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fileServer->state().deviceKey == "d42"; }, 30000));
        EXPECT_EQ(fileServer->state().accountLogin, "ann@example.org");
        EXPECT_EQ(fileServer->state().deviceName, "Work laptop");
        // And asks for a pass with the account's devices, in its order.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !routing.slotValue(prefkeys::kFsPeerDevices, slot).isEmpty(); }, 30000));
        EXPECT_EQ(routing.slotValue(prefkeys::kFsPeerDevices, slot), QStringList({"d7", "d42"}));
    }
    // The file server's account steps still writing settings land before
    // the services go, not in the next test's loop.
    for (int round = 0; round < 10; ++round) {
        test::settle();
        fixture.flush();
    }
}

// Back from the mouse's side button on home, with the tunnel down, is the
// window's own close: the window goes (to the tray where the status item
// is on) and the application runs on.
TEST_F(RootViewTest, BackOnHomeWithTheTunnelDownClosesTheWindowNotTheApplication)
{
    open();
    ASSERT_EQ(container->shell().router().location(), "/");
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    QMouseEvent back(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::BackButton, Qt::BackButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&shell(), &back);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(quitting.count(), 0);
    EXPECT_EQ(container->shell().router().location(), "/");
}

namespace {

// The timers and animations under ROOT that are running now, by their
// owner's class and name.
QStringList ticking(const QWidget& root)
{
    QStringList running;
    const auto describe = [](const QObject* object) {
        const QObject* owner = object->parent();
        return QString::fromLatin1(object->metaObject()->className()) + QStringLiteral(" of ") +
               (owner ? QString::fromLatin1(owner->metaObject()->className()) + u' ' + owner->objectName()
                      : QStringLiteral("none"));
    };
    for (const QTimer* timer : root.findChildren<QTimer*>())
        if (timer->isActive())
            running.append(describe(timer));
    for (const QAbstractAnimation* animation : root.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            running.append(describe(animation));
    return running;
}

} // namespace

// The idle app wakes nobody: with nothing busy, no timer or animation runs
// under the root view (a hidden spinner turning forever woke the window
// thread some 60 times a second). Animations are on here, as in the app;
// the short ones of the first show may end first.
TEST(RootViewAtRest, NothingTicksUnderTheRootViewWhileNothingIsBusy)
{
    test::CoreServicesFixture fixture{
        0, BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")}};
    runTask(fixture.services().routing().setDataNoticeSeen());
    ManualTimerSource timers(fixture.clock());
    ErrorReporter reporter(fixture.clock(), timers);
    InProcessMessenger messenger;
    MethodChannel window(QStringLiteral("orbvane/window"), messenger.platformEnd());
    window.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariant(); });
    {
        AppContainer container(fixture.services(), messenger.appEnd(), reporter, timers);
        container.setRunsForegroundSession(false);
        RootView view(container);
        view.resize(1200, 800);
        view.show();
        test::settle();
        ASSERT_EQ(container.shell().router().location(), "/");
        ASSERT_TRUE(view.findChild<QWidget*>(QStringLiteral("spinningSync")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticking(view).isEmpty(); }, 2000))
            << ticking(view).join(", ").toStdString();
        view.hide();
        EXPECT_EQ(ticking(view), QStringList()) << ticking(view).join(", ").toStdString();
    }
    for (int round = 0; round < 10; ++round) {
        test::settle();
        fixture.flush();
    }
}
