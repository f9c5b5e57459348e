// The server pages on a stage: each shows its model's view, and the QR
// page pops with what it read. Pictures land in build/screenshots/screens.
#include "core/app/core_services.h"
#include "features/container/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/servers/add_server_screen.h"
#include "features/servers/qr_scan_screen.h"
#include "features/servers/still_frame_source.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_text_field.h"
#include "tests/features/servers/qr_test_image.h"
#include "tests/support/screens/screen_stage.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::ScreenStage;
using Json = nlohmann::ordered_json;

// Opens pages by route on a ScreenStage, looks for their texts and works their widgets with real
// mouse clicks. Clicks and camera frames start work that ends later in the event loop, so those
// tests wait with qWaitFor for a visible result instead of checking at once. The QR test pushes
// its pages straight onto the shell's page stack, because it has to supply the frame source and
// receive the value the page pops with.
const QString kScreensLink = QStringLiteral("vless://u1@nl.example.com:443?security=tls#Amsterdam");

// The marks refer to servers by id, so the ids in both halves must agree. Each server has a
// different mark: nl is in a group, de is managed, msk is russian and home is mine.
Json listFixture()
{
    return Json::parse(R"({
      "servers": [
        {"id": "nl", "link": "vless://u1@nl.example.com:443?security=tls#Amsterdam"},
        {"id": "de", "link": "trojan://p@de.example.com:8443#Frankfurt"},
        {"id": "msk", "link": "ss://YWVzLTI1Ni1nY206cGFzcw@msk.example.ru:8388#Moscow"},
        {"id": "home", "link": "vless://u2@home.example.net:443?security=reality&pbk=k&sid=1#Home"}
      ],
      "serverMarks": {"managed": ["de"], "russian": ["msk"], "groups": {"nl": "Europe"}, "mine": ["home"]}
    })");
}

TEST(ServerScreens, ListShowsSectionsGroupsAndTiles)
{
    ScreenStage stage;
    stage.seed(listFixture());
    stage.open(QStringLiteral("/servers"), {400, 800, false, QStringLiteral("en")});
    // The four server names come from the part of each link after the hash sign, and Europe comes
    // from the group mark on nl.
    for (const char* text : {"Amsterdam", "Frankfurt", "Moscow", "Home", "Europe", "Add"})
        EXPECT_TRUE(stage.shows(QString::fromUtf8(text))) << text;
    stage.grab(QStringLiteral("servers-list"));
}

TEST(ServerScreens, EmptyListAndUnknownEditId)
{
    ScreenStage stage;
    stage.open(QStringLiteral("/servers"), {400, 800, false, QStringLiteral("en")});
    EXPECT_TRUE(stage.shows(QStringLiteral("No servers")));
    EXPECT_TRUE(stage.shows(QStringLiteral("Add")));
    stage.open(QStringLiteral("/servers/edit/ghost"), {400, 800, false, QStringLiteral("en")});
    EXPECT_TRUE(stage.shows(QStringLiteral("Server not found")));
}

TEST(ServerScreens, ImportTabShowsTheParserError)
{
    ScreenStage stage;
    stage.open(QStringLiteral("/servers/add"), {400, 800, false, QStringLiteral("en")});
    auto* page = qobject_cast<AddServerScreen*>(stage.screen());
    ASSERT_TRUE(page);
    // The tab is opened and the stage settled before the button and the field are looked up by
    // object name; each lookup gives null if nothing matches, hence the asserts.
    ASSERT_TRUE(page->open(QStringLiteral("import")));
    stage.settle();
    auto* importButton = page->findChild<AppButton*>(QStringLiteral("importButton"));
    ASSERT_TRUE(importButton);
    auto* field = page->findChild<AppTextField*>(QStringLiteral("importText"));
    ASSERT_TRUE(field);
    // The field has not been touched, so this click imports blank text. The click returns before
    // the import has finished, hence the wait for the error.
    QTest::mouseClick(importButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->errorText() == QStringLiteral("Пустой ввод"); }, 20000));
    stage.grab(QStringLiteral("servers-add-import-error"));

    field->setText(kScreensLink);
    QTest::mouseClick(importButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.container().core().serverList().state().size() == 1; }, 20000));
}

TEST(ServerScreens, QrPagePopsWithTheTextItRead)
{
    ScreenStage stage;
    stage.open(QStringLiteral("/servers"), {400, 800, false, QStringLiteral("en")});
    const ScreenContext& context = stage.view().shell()->screenContext();
    QImage blank(100, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A null image as the only frame makes the source fail, and the page shows the error in place
    // of a picture.
    auto source = std::make_unique<StillFrameSource>(QList<QImage>{QImage()});
    auto* failing = new QrScanScreen(context, std::move(source));
    auto shown = context.pages.push(failing);
    Q_UNUSED(shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.shows(QStringLiteral("Camera unavailable: cameraError")); }, 20000));
    stage.grab(QStringLiteral("servers-qr-error"));
    context.pages.pop();

    // A page reading a real code pops with its text.
    const QString text = QStringLiteral("vless://x@h:1#Q");
    // The blank frame comes first, so the page has to pass over a picture without a code and keep
    // reading.
    auto still = std::make_unique<StillFrameSource>(QList<QImage>{blank, test::qrTestImage(text.toUtf8())});
    // The page owns its source and may go (popped with its text) before
    // the wait below looks again.
    const QPointer<StillFrameSource> frames(still.get());
    // The outer optional is empty until the page's task has finished; the inner one is empty if
    // the page was popped without a value.
    std::optional<std::optional<QVariant>> result;
    // The lambda captures nothing because the closure is gone after this statement, while the
    // coroutine may still be suspended. The task is moved into the coroutine's own frame, and the
    // result goes out through a reference to a local that outlives the wait.
    [](QCoro::Task<std::optional<QVariant>> task, std::optional<std::optional<QVariant>>& out) -> QCoro::Task<void> {
        out = co_await std::move(task);
    }(context.pages.push(new QrScanScreen(context, std::move(still))), result);
    const QImage code = test::qrTestImage(text.toUtf8());
    // qWaitFor calls this again and again, and each call offers the code once more until the
    // result is in. The QPointer turns null when the page takes its source with it, so no frame
    // goes to a deleted object.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!result && frames)
                frames->deliver(code);
            return result.has_value();
        },
        20000));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->toString(), text);
    // Both pushed pages are gone, the failing one by the pop above and this one by its own.
    EXPECT_EQ(context.pages.depth(), 0);
}

} // namespace
} // namespace orbvane
