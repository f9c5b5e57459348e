// The remote browser's page as a keyboard and mouse user meets it: the keys
// act from the page as soon as a folder opens, an empty folder still offers
// its menu and paste, selected rows are drawn highlighted and the selection
// bar closes rather than goes back.
#include "core/app/core_services.h"
#include "core/webdav/webdav_server.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_screen.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/app_menu.h"
#include "features/widgets/confirm_dialog.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/screen_stage.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

constexpr int kBrowseWaitMs = 20000;

class WebDavBrowseScreenTest : public ::testing::Test {
protected:
    ~WebDavBrowseScreenTest() override
    {
        if (server)
            test::runTask(server->stop());
    }

    // The browser over the share, pushed over the connection list and
    // listed.
    WebDavBrowseScreen& openBrowser()
    {
        stage.open(QStringLiteral("/webdav-client"), {1000, 700, false, QStringLiteral("en")});
        server = std::make_unique<WebDavServer>(stage.services().executors(), stage.services().hashCache());
        server->config().root = share.path();
        server->config().user = QStringLiteral("u");
        server->config().password = QStringLiteral("p");
        server->config().port = 0;
        server->config().bindAddress = QHostAddress(QHostAddress::LocalHost);
        test::runTask(server->start());
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(server->boundPort());
        const ScreenContext& context = stage.view().shell()->screenContext();
        auto* browser =
            new WebDavBrowseScreen(context, WebDavConnection{{}, {}, url, QStringLiteral("u"), QStringLiteral("p")});
        context.pages.push(browser);
        stage.view().activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !browser->model().state().loading; }, kBrowseWaitMs));
        stage.settle();
        return *browser;
    }

    void write(const QString& name)
    {
        QFile file(share.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
    }

    // KEY sent where the keyboard is now.
    void press(QKeyCombination key)
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "nothing holds the focus";
        QTest::keyClick(focused, key.key(), key.keyboardModifiers());
        stage.settle();
    }

    test::ScreenStage stage;
    test::TempDir share;
    std::unique_ptr<WebDavServer> server;
};

// Delete and F8 ask about the selection, and Ctrl+V pastes, right after the
// folder opened: nothing was clicked or tabbed to first.
TEST_F(WebDavBrowseScreenTest, KeysActFromThePageAsSoonAsTheFolderOpens)
{
    write(QStringLiteral("Notes.txt"));
    WebDavBrowseScreen& browser = openBrowser();
    browser.selectNames({QStringLiteral("Notes.txt")});
    stage.settle();
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::Key_F8)}) {
        SCOPED_TRACE(key.key());
        press(key);
        auto* question = stage.view().findChild<ConfirmDialog*>();
        ASSERT_NE(question, nullptr) << "no delete question";
        question->cancelButton()->click();
        stage.settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(stage.view().findChild<ConfirmDialog*>(), nullptr);
    }
    QSignalSpy operations(&browser.model(), &WebDavBrowseModel::operationRequested);
    press(QKeyCombination(Qt::ControlModifier, Qt::Key_V));
    ASSERT_EQ(operations.count(), 1);
    EXPECT_EQ(operations.first().first().toString(), QStringLiteral("paste"));
}

// An empty folder still shows its list: a right click there opens the menu
// of empty space, and Ctrl+V pastes.
TEST_F(WebDavBrowseScreenTest, AnEmptyFolderOffersItsMenuAndPaste)
{
    WebDavBrowseScreen& browser = openBrowser();
    auto* list = browser.findChild<AppListView*>(QStringLiteral("wcBrowseList"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(stage.shows(QStringLiteral("Empty folder")));
    ASSERT_TRUE(list->isVisible());
    QSignalSpy operations(&browser.model(), &WebDavBrowseModel::operationRequested);
    press(QKeyCombination(Qt::ControlModifier, Qt::Key_V));
    ASSERT_EQ(operations.count(), 1);
    EXPECT_EQ(operations.first().first().toString(), QStringLiteral("paste"));

    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->viewport()->rect().center());
    stage.settle();
    auto* menu = browser.findChild<AppMenu*>();
    ASSERT_NE(menu, nullptr) << "no menu on empty space";
    QStringList items;
    for (const QAction* action : menu->actions())
        items.append(action->text());
    EXPECT_EQ(items, (QStringList{"Paste", "New folder"}));
    menu->close();
}

// A selected row is drawn in the selection colour; the selection bar leads
// with a close button.
TEST_F(WebDavBrowseScreenTest, SelectedRowsAreHighlightedAndTheBarCloses)
{
    write(QStringLiteral("a.txt"));
    write(QStringLiteral("b.txt"));
    WebDavBrowseScreen& browser = openBrowser();
    browser.selectNames({QStringLiteral("b.txt")});
    stage.settle();
    auto* list = browser.findChild<AppListView*>(QStringLiteral("wcBrowseList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectedRows(), QList<int>{1});
    const QImage image = list->viewport()->grab().toImage();
    const auto background = [&](int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return image.pixelColor(rect.center().x(), rect.top() + 2);
    };
    EXPECT_NE(background(1), background(0)) << "the selected row looks like the others";
    auto* bar = browser.findChild<AppBar*>(QStringLiteral("wcSelectionBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->leadingCloses());
}

} // namespace
} // namespace orbvane
