// The gallery and PDF pages bind their models: the gallery over the sample
// files (served end-to-end encrypted, read through the proxy) shows the
// decrypted text, steps with the keys, hides its arrows on a tap and closes
// on Escape; the PDF page shows a written document and removes it on close.
#include "core/app/core_services.h"
#include "core/webdav/webdav_server.h"
#include "features/filebrowser/linkified_text.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/screens/shared_pages.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/viewers/pdf_page_view.h"
#include "features/viewers/zoomable_canvas.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_screen.h"
#include "features/webdavclient/webdav_media_viewer.h"
#include "features/webdavclient/webdav_pdf_viewer.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/pager_arrow_button.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/screen_stage.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// An upper limit, not a delay: qWaitFor returns as soon as its condition holds, so a passing run
// rarely comes near it.
constexpr int kScreenWaitMs = 20000;

class WebDavViewerScreensTest : public ::testing::Test {
protected:
    // Reached through the view's shell, so the tests call it only after the stage has been opened.
    const ScreenContext& context() { return stage.view().shell()->screenContext(); }
    test::ScreenStage stage;
};

TEST_F(WebDavViewerScreensTest, GalleryShowsTheDecryptedTextAndSteps)
{
    stage.open(QStringLiteral("/webdav-client"), {1000, 700, false, QStringLiteral("en")});
    ASSERT_TRUE(openOn(*stage.screen(), context(), QStringLiteral("webdav-gallery-text")));
    WebDavMediaViewer* gallery = nullptr;
    // The gallery may not exist yet and may exist before it is ready, so each poll looks it up
    // again and tests both. The pointer left behind by the last poll is the one used below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            gallery = stage.view().findChild<WebDavMediaViewer*>();
            return gallery && gallery->model().state().ready;
        },
        kScreenWaitMs));
    const MediaGalleryView& view = gallery->model().state();
    EXPECT_EQ(view.title, QStringLiteral("notes.txt"));
    // The counter starts at one while addresses are indexed from zero, so 2/3 and addressOf(1)
    // mean the same file.
    EXPECT_EQ(view.counter, QStringLiteral("2/3"));
    EXPECT_FALSE(view.blocked.has_value());
    EXPECT_TRUE(QUrl(gallery->model().addressOf(1)).path().startsWith(QStringLiteral("/m/")));
    LinkifiedText* text = nullptr;
    // The model being ready does not mean the page has its text, hence a second wait. The current
    // page can still be null during it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            text = gallery->currentPage() ? gallery->currentPage()->findChild<LinkifiedText*>() : nullptr;
            return text != nullptr;
        },
        kScreenWaitMs));
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("Trip to the coast")))
        << text->toPlainText().toStdString();

    gallery->setFocus();
    // One step from 2/3 reaches the last file, so there is nothing further to the right and that
    // arrow goes.
    QTest::keyClick(gallery, Qt::Key_Right);
    EXPECT_EQ(gallery->model().state().title, QStringLiteral("route.svg"));
    EXPECT_FALSE(gallery->model().state().right);
    // Halfway across the 1000 wide stage, away from the arrows at the sides.
    QTest::mouseClick(gallery, Qt::LeftButton, {}, QPoint(500, 400));
    EXPECT_FALSE(gallery->model().state().controls);
    QTest::keyClick(gallery, Qt::Key_Escape);
    // Closing need not destroy the widget at once, so the test waits until it can no longer be
    // found in the view.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stage.view().findChild<WebDavMediaViewer*>() == nullptr; }, kScreenWaitMs));
}

// "gallery:NAME" opens the gallery of the remote browser shown over the
// page on that file; once the screen settles (no polling) the gallery is
// ready and its page shows the file: what a screenshot of it needs.
TEST_F(WebDavViewerScreensTest, GalleryOverTheBrowserOpensByNameAndIsShownWhenSettled)
{
    // Declared before the server, so the folder is removed only after the server object is gone.
    test::TempDir share;
    QImage photo(640, 400, QImage::Format_RGB32);
    photo.fill(QColor(0x3a, 0x5f, 0x7d));
    ASSERT_TRUE(photo.save(share.filePath(QStringLiteral("harbour.jpg")), "JPEG"));
    QFile notes(share.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Ferry at 07:40 from pier 3\n");
    // Closing flushes the text to disk before the server is asked for it.
    notes.close();
    // The folder adds a row to the browser but must not count as a gallery page.
    ASSERT_TRUE(QDir(share.path()).mkdir(QStringLiteral("Trips")));

    stage.open(QStringLiteral("/webdav-client"), {1000, 700, false, QStringLiteral("en")});
    WebDavServer server(stage.services().executors(), stage.services().hashCache());
    server.config().root = share.path();
    server.config().user = QStringLiteral("u");
    server.config().password = QStringLiteral("p");
    // Port 0 lets the system pick a free one, so parallel runs do not collide. The real number is
    // known only after start, which is why the address is built from boundPort below.
    server.config().port = 0;
    server.config().bindAddress = QHostAddress(QHostAddress::LocalHost);
    test::runTask(server.start());
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(server.boundPort());
    auto* browser =
        new WebDavBrowseScreen(context(), WebDavConnection{{}, {}, url, QStringLiteral("u"), QStringLiteral("p")});
    context().pages.push(browser);
    // Waits for the listing from the server: the photo, the notes and the folder make three rows.
    // Opening by name needs these rows to be there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser->model().state().rows.size() == 3; }, kScreenWaitMs));

    EXPECT_FALSE(openOn(*stage.screen(), context(), QStringLiteral("gallery:missing.txt")));
    EXPECT_FALSE(openOn(*stage.screen(), context(), QStringLiteral("gallery:Trips"))) << "a folder has no gallery";
    ASSERT_TRUE(openOn(*stage.screen(), context(), QStringLiteral("gallery:notes.txt")));
    // No polling from here on: the checks below hold only if settling really waits for the gallery
    // and its page to load.
    stage.settle();
    auto* gallery = stage.view().findChild<WebDavMediaViewer*>();
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(gallery->model().state().ready);
    // Two pages for three rows, since the folder is left out: harbour.jpg is the first and
    // notes.txt the second.
    EXPECT_EQ(gallery->model().state().counter, QStringLiteral("2/2"));
    auto* text = gallery->currentPage()->findChild<LinkifiedText*>();
    ASSERT_NE(text, nullptr) << qPrintable(stage.grab(QStringLiteral("gallery-text-settled")));
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("Ferry at 07:40")));
    // On the last page only the way back is offered.
    EXPECT_TRUE(gallery->previousArrow().isVisible());
    EXPECT_FALSE(gallery->nextArrow().isVisible());

    // Steps back to the photo, which is drawn on a zoomable canvas instead of as text.
    QTest::keyClick(gallery, Qt::Key_Left);
    stage.settle();
    auto* canvas = gallery->currentPage()->findChild<ZoomableCanvas*>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->isVisible()) << qPrintable(stage.grab(QStringLiteral("gallery-photo-settled")));
    QTest::keyClick(gallery, Qt::Key_Escape);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stage.view().findChild<WebDavMediaViewer*>() == nullptr; }, kScreenWaitMs));
    // The browser page goes before the server stops, so that it is not left open on an address
    // that no longer answers.
    context().pages.pop();
    test::runTask(server.stop());
}

TEST_F(WebDavViewerScreensTest, PdfPageShowsTheDocumentAndRemovesItOnClose)
{
    test::TempDir dir;
    // The block ends the painter first and the writer after it, as the reverse order of
    // declaration demands. Only then is the PDF complete on disk for the viewer to open.
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("page one"));
        // Starts the second page, which the page count of 2 below relies on.
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("page two"));
    }
    ASSERT_TRUE(QFile::exists(path));
    stage.open(QStringLiteral("/settings"), {1000, 700, false, QStringLiteral("en")});
    auto* page = new WebDavPdfViewer(context(), path, QStringLiteral("report.pdf"));
    context().pages.push(page);
    stage.settle();
    EXPECT_EQ(page->view().pageCount(), 2);
    EXPECT_FALSE(page->view().failed());
    EXPECT_EQ(page->windowTitle(), QStringLiteral("report.pdf"));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    // The temporary folder is still alive while this waits, so the file can vanish only through
    // the closing page and not through the folder's own clean-up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(path); }, kScreenWaitMs));
}

} // namespace
} // namespace orbvane
