// The gallery and PDF pages bind their models: the gallery over the sample
// files (served end-to-end encrypted, read through the proxy) shows the
// decrypted text, steps with the keys, hides its arrows on a tap and closes
// on Escape; the PDF page shows a written document and removes it on close.
#include "features/filebrowser/linkified_text.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/screens/shared_pages.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/viewers/pdf_page_view.h"
#include "features/webdavclient/webdav_media_viewer.h"
#include "features/webdavclient/webdav_pdf_viewer.h"
#include "features/widgets/app_icon_button.h"
#include "tests/support/screens/screen_stage.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

constexpr int kScreenWaitMs = 20000;

class WebDavViewerScreensTest : public ::testing::Test {
protected:
    const ScreenContext& context() { return stage.view().shell()->screenContext(); }
    test::ScreenStage stage;
};

TEST_F(WebDavViewerScreensTest, GalleryShowsTheDecryptedTextAndSteps)
{
    stage.open(QStringLiteral("/webdav-client"), {1000, 700, false, QStringLiteral("en")});
    ASSERT_TRUE(openOn(*stage.screen(), context(), QStringLiteral("webdav-gallery-text")));
    WebDavMediaViewer* gallery = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            gallery = stage.view().findChild<WebDavMediaViewer*>();
            return gallery && gallery->model().state().ready;
        },
        kScreenWaitMs));
    const MediaGalleryView& view = gallery->model().state();
    EXPECT_EQ(view.title, QStringLiteral("notes.txt"));
    EXPECT_EQ(view.counter, QStringLiteral("2/3"));
    EXPECT_FALSE(view.blocked.has_value());
    EXPECT_TRUE(QUrl(gallery->model().addressOf(1)).path().startsWith(QStringLiteral("/m/")));
    LinkifiedText* text = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            text = gallery->currentPage() ? gallery->currentPage()->findChild<LinkifiedText*>() : nullptr;
            return text != nullptr;
        },
        kScreenWaitMs));
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("Trip to the coast")))
        << text->toPlainText().toStdString();

    gallery->setFocus();
    QTest::keyClick(gallery, Qt::Key_Right);
    EXPECT_EQ(gallery->model().state().title, QStringLiteral("route.svg"));
    EXPECT_FALSE(gallery->model().state().right);
    QTest::mouseClick(gallery, Qt::LeftButton, {}, QPoint(500, 400));
    EXPECT_FALSE(gallery->model().state().controls);
    QTest::keyClick(gallery, Qt::Key_Escape);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stage.view().findChild<WebDavMediaViewer*>() == nullptr; }, kScreenWaitMs));
}

TEST_F(WebDavViewerScreensTest, PdfPageShowsTheDocumentAndRemovesItOnClose)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("page one"));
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(path); }, kScreenWaitMs));
}

} // namespace
} // namespace orbvane
