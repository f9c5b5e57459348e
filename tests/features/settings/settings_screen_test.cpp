// The settings and logs pages as the user meets them: what the settings
// page reads in order (the connected-server row only while connected), a
// switch that moves only once stored, the pickers' sheets and the About
// dialog, and the logs page's actions.
#include "core/app/core_graph.h"
#include "core/routing/kill_switch_notifier.h"
#include "features/container/app_container.h"
#include "features/screens/screen_reader.h"
#include "features/settings/about_dialog.h"
#include "features/settings/logs_screen.h"
#include "features/settings/settings_screen.h"
#include "features/settings/update_tile.h"
#include "features/shell/root_view.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/switch_tile.h"
#include "tests/support/screens/screen_stage.h"

#include <QLabel>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeRunnerAnswer;

// Opens the settings page over a seeded profile: one default server, boot VPN off and version
// 2.4.1 (241). Tests then look at the page through the stage's text reader or through its widgets.
class SettingsScreenTest : public ::testing::Test {
protected:
    test::ScreenStage stage;

    // Without a status no VPN state is seeded, and the page is expected to leave out the
    // connected-server row. The seed and the runner's answers are put in place before the page
    // opens, because the page is checked as it stands after that first settle.
    SettingsScreen* open(const std::optional<QString>& status = std::nullopt)
    {
        test::ScreenStage::Seed seed;
        seed.server("vless://11111111-2222-3333-4444-555555555555@berlin.example.com:443?security=tls#Berlin", "berlin")
            .defaultServer("berlin")
            .runner("getBootVpn", {{"value", "0"}})
            .runner("appVersion", {{"value", {{"versionName", "2.4.1"}, {"versionCode", 241}}}});
        if (status)
            seed.vpnStatus(*status);
        stage.seed(seed);
        stage.runner().script("appLog", FakeRunnerAnswer::reply({}));
        stage.open("/settings", {.width = 900, .height = 1400, .language = QStringLiteral("en")});
        stage.settle();
        return stage.view().findChild<SettingsScreen*>();
    }

    // Lists what the page reads, in the reader's order. An item's text wins over its name, so a
    // control that holds a value is listed by that value.
    QStringList said() const
    {
        QStringList list;
        for (const ScreenItem& item : stage.texts())
            list.append(item.text.isEmpty() ? item.name : item.text);
        return list;
    }

    // Finds an overlay of type T that is still open, or null. The search starts at the window, not
    // at the page, and passes over finished overlays that are still among the window's children.
    template <typename T>
    T* overlay()
    {
        for (T* one : stage.view().window()->findChildren<T*>()) {
            if (!one->isFinished())
                return one;
        }
        return nullptr;
    }
};

TEST_F(SettingsScreenTest, ReadsTheSectionsInThePagesOrder)
{
    SettingsScreen* page = open();
    ASSERT_TRUE(page);
    const QStringList texts = said();
    // These texts must occur in this order, but others may stand between them, so a new row does
    // not break the test unless it disturbs the order.
    const QStringList expected{"App",
                               "Language",
                               "Theme",
                               "Paste from clipboard",
                               "VPN",
                               "Kill switch",
                               "My Folder & Remote Access",
                               "Check for updates",
                               "Logs",
                               "Halvora Connect website",
                               "About"};
    qsizetype from = 0;
    for (const QString& text : expected) {
        // Whole strings are compared, so "App" does not match a longer text that contains it. A
        // hit at index 3 makes the next search start at 4. After a miss the start stays put, so
        // one absent text does not make the later ones fail too.
        const qsizetype at = texts.indexOf(text, from);
        EXPECT_GE(at, 0) << text.toStdString() << " after " << from << " in " << texts.join(" | ").toStdString();
        if (at >= 0)
            from = at + 1;
    }
    EXPECT_FALSE(texts.contains("Connected to server"));
    // Both parts come from the seeded appVersion answer: the version name, then the code in
    // brackets.
    EXPECT_EQ(page->updateTile()->tile()->subtitle(), "Current: 2.4.1 (241)");
}

TEST_F(SettingsScreenTest, ShowsTheConnectedServerWhileConnected)
{
    SettingsScreen* page = open(QStringLiteral("connected"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(stage.shows("Connected to server"));
    auto* server = qobject_cast<ListTile*>(page->entry("connectedServer"));
    ASSERT_TRUE(server);
    // The title is the part after # in the seeded link, and the protocol is its scheme in
    // capitals.
    EXPECT_EQ(server->subtitle(), QStringLiteral("Berlin · VLESS"));
    // indexOf gives -1 for an absent text, which would also count as smaller. The check above that
    // the row is shown is what gives this comparison its meaning.
    EXPECT_LT(said().indexOf("Connected to server"), said().indexOf("App"));
    stage.grab("settings-connected");
}

TEST_F(SettingsScreenTest, ASwitchMovesOnlyOnceItsNotifierStored)
{
    SettingsScreen* page = open();
    ASSERT_TRUE(page);
    SwitchTile* kill = page->switchTile("killSwitch");
    ASSERT_TRUE(kill);
    EXPECT_FALSE(kill->isChecked());
    QTest::mouseClick(kill, Qt::LeftButton);
    stage.settle();
    // The stored state and the drawn switch are checked separately, since a switch that flipped on
    // the click alone would pass the second check without anything being stored.
    EXPECT_TRUE(stage.container().graph().killSwitch().state());
    EXPECT_TRUE(kill->isChecked());
    // The boot VPN switch is off and disabled until the runner answered.
    EXPECT_TRUE(page->switchTile("bootVpn")->isEnabled());
}

TEST_F(SettingsScreenTest, EveryOpenNameShowsItsSheetOrDialog)
{
    SettingsScreen* page = open();
    ASSERT_TRUE(page);
    // The names come from the page itself, so a newly added one is tried here too. A name other
    // than "about" is expected to open a BottomSheet; another kind of overlay needs its own case
    // below.
    for (const QString& name : page->openNames()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(page->open(name));
        stage.settle();
        // Both branches of the conditional need one common type, hence the cast to the shared
        // base.
        ModalOverlay* shown = name == QLatin1String("about") ? static_cast<ModalOverlay*>(overlay<AboutDialog>())
                                                             : overlay<BottomSheet>();
        ASSERT_TRUE(shown);
        stage.grab("settings-" + name);
        // Each overlay is finished before the next name is opened, or the next search could return
        // the previous sheet.
        shown->finish();
        stage.settle();
    }
}

TEST_F(SettingsScreenTest, AboutOpensItsLinksOnTheMakersSite)
{
    SettingsScreen* page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->open("about"));
    stage.settle();
    AboutDialog* about = overlay<AboutDialog>();
    ASSERT_TRUE(about);
    EXPECT_TRUE(stage.shows("2.4.1"));
    // The count is asserted, not just expected, because at(2) below needs a third link to exist.
    ASSERT_EQ(about->links().size(), 5);
    EXPECT_TRUE(about->links().first()->hasFocus());
    QTest::mouseClick(about->links().at(2), Qt::LeftButton);
    const QList<QVariantList> opened = stage.platform().callsOf("openUrl");
    ASSERT_EQ(opened.size(), 1);
    // Path and scheme are compared, while the host is left open.
    EXPECT_EQ(opened[0].value(0).toUrl().path(), "/licenses.txt");
    EXPECT_EQ(opened[0].value(0).toUrl().scheme(), "https");
}

// Opens the logs page on a given set of lines. The log answers are scripted before opening, so the
// page's first read already finds them.
class LogsScreenTest : public ::testing::Test {
protected:
    test::ScreenStage stage;

    LogsScreen* open(const QVariantList& lines, int width = 700, const QString& language = QStringLiteral("en"))
    {
        stage.runner().script("appLog", FakeRunnerAnswer::reply({}));
        stage.runner().script("getLogs", FakeRunnerAnswer::reply(lines));
        stage.runner().script("clearLogs", FakeRunnerAnswer::reply({}));
        stage.open("/logs", {.width = width, .height = 600, .language = language});
        stage.settle();
        return stage.view().findChild<LogsScreen*>();
    }
};

TEST_F(LogsScreenTest, WithoutLinesOnlyRefreshIsOffered)
{
    LogsScreen* page = open({});
    ASSERT_TRUE(page);
    EXPECT_TRUE(stage.shows("No logs yet. Try connecting the VPN and come back here."));
    EXPECT_TRUE(page->refreshButton()->isEnabled());
    EXPECT_FALSE(page->copyButton()->isEnabled());
    // Copy and clear both need lines to act on, whereas refresh must stay usable because it is the
    // way to get some.
    EXPECT_FALSE(page->clearButton()->isEnabled());
}

// The empty page's text wraps onto as many lines as its language needs, and
// every one of them is shown, on a narrow window too.
TEST_F(LogsScreenTest, TheEmptyTextIsShownWhole)
{
    // The same text differs in length between languages, and Arabic also lays the page out from
    // right to left.
    for (const QString language : {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("ar")}) {
        LogsScreen* page = open({}, 400, language);
        ASSERT_TRUE(page);
        auto* empty = page->findChild<QLabel*>(QStringLiteral("logsEmpty"));
        ASSERT_TRUE(empty);
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // smaller label would cut off its last lines.
        EXPECT_GE(empty->height(), empty->heightForWidth(empty->width())) << language.toStdString();
        // A label squeezed into a thin column could still be tall enough, so at least half of the
        // 400 pixel window is asked for as well.
        EXPECT_GT(empty->width(), 200) << language.toStdString();
    }
}

TEST_F(LogsScreenTest, ShowsTheNewestLineAtTheBottomAndCopiesInOrder)
{
    QVariantList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("[core] %1 line %2").arg(i % 7 == 0 ? "E" : i % 5 == 0 ? "W" : "I").arg(i));
    LogsScreen* page = open(lines);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->copyButton()->isEnabled());
    QListView* list = page->list();
    const QModelIndex newest = list->model()->index(399, 0);
    // The last row must be in view and the first scrolled out completely, which shows that the
    // list opened at its end and not at its top.
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(newest).center()));
    EXPECT_FALSE(list->viewport()->rect().intersects(list->visualRect(list->model()->index(0, 0))));
    stage.grab("logs-400");
    page->copy();
    EXPECT_TRUE(stage.platform().clipboardText().startsWith("[core] E line 0\n[core] I line 1\n"));
    // The text ends with the last line itself, with no line break after it.
    EXPECT_TRUE(stage.platform().clipboardText().endsWith("[core] E line 399"));
}

} // namespace
} // namespace orbvane
