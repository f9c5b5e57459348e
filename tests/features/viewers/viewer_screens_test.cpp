// The viewers' pages bind their models: opened from the file manager by
// name, the pager pages through the folder and its photo page carries the
// fit buttons; the archive browser lists an archive; a web page shows its
// inlined pictures and nothing from outside.
#include "core/concurrency/executors.h"
#include "core/i18n/locale_tag.h"
#include "features/filebrowser/folder_browser_model.h"
#include "features/filebrowser/folder_browser_screen.h"
#include "features/filebrowser/html_doc_view.h"
#include "features/shell/root_view.h"
#include "features/viewers/archive_browser_model.h"
#include "features/viewers/archive_browser_screen.h"
#include "features/viewers/file_viewer_screen.h"
#include "features/viewers/pdf_page_model.h"
#include "features/viewers/pdf_page_view.h"
#include "features/viewers/video_player_screen.h"
#include "features/viewers/video_player_view.h"
#include "features/viewers/zoomable_canvas.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/pager_arrow_button.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/hostile_files.h"
#include "tests/support/screens/screen_stage.h"
#include "tests/support/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

constexpr int kScreenWaitMs = 10000;

class ViewerScreensTest : public ::testing::Test {
protected:
    // The file manager over A.txt, B.png, C.txt (and an archive), shown.
    FolderBrowserScreen& openBrowser()
    {
        stage.seed(test::ScreenStage::Seed()
                       .file(QStringLiteral("A.txt"), QStringLiteral("first"))
                       .file(QStringLiteral("C.txt"), QStringLiteral("third")));
        stage.open(QStringLiteral("/folder-browser"), {1000, 700, false, QStringLiteral("en")});
        auto* screen = qobject_cast<FolderBrowserScreen*>(stage.screen());
        FolderBrowserModel& model = screen->model();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !model.state().loading && !model.state().rows.isEmpty(); }, kScreenWaitMs));
        const QString folder = QFileInfo(model.state().rows.first().entry.path).path();
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        photo.save(QDir(folder).filePath(QStringLiteral("B.png")));
        model.openDir(folder);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !model.state().loading && model.state().rows.size() == 3; }, kScreenWaitMs));
        return *screen;
    }

    test::ScreenStage stage;
};

TEST_F(ViewerScreensTest, PagerOpensByNameAndPagesThroughTheFolder)
{
    FolderBrowserScreen& browser = openBrowser();
    ASSERT_TRUE(browser.open(QStringLiteral("view:A.txt")));
    stage.settle();
    auto* pager = stage.view().findChild<FileViewerScreen*>();
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->model().state().title, QStringLiteral("A.txt"));
    EXPECT_EQ(pager->model().state().counter, QStringLiteral("1/3"));
    EXPECT_FALSE(browser.open(QStringLiteral("view:missing.txt")));

    QTest::keyClick(pager, Qt::Key_Right);
    stage.settle();
    EXPECT_EQ(pager->model().state().title, QStringLiteral("B.png"));
    ZoomableCanvas* canvas = pager->currentPage()->findChild<ZoomableCanvas*>();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->fit() == PhotoFit::fit && canvas->isVisible(); }, kScreenWaitMs));
    const auto buttons = canvas->findChildren<AppIconButton*>();
    auto checked = [&buttons] {
        QStringList names;
        for (const AppIconButton* button : buttons) {
            if (button->isChecked())
                names.append(button->toolTip());
        }
        return names;
    };
    EXPECT_EQ(checked(), QStringList{QStringLiteral("Fit all")});
    for (AppIconButton* button : buttons) {
        if (button->toolTip() == QLatin1String("Fit width"))
            button->click();
    }
    stage.settle();
    EXPECT_EQ(pager->model().state().fit, PhotoFit::width);
    EXPECT_EQ(checked(), QStringList{QStringLiteral("Fit width")});

    QTest::keyClick(pager, Qt::Key_Escape);
    stage.settle();
    EXPECT_EQ(stage.view().findChild<FileViewerScreen*>(), nullptr);
}

// The side arrows: hidden at the ends, round ones on the body's edges, the
// previous one on the right in Arabic; a tap hides both.
TEST_F(ViewerScreensTest, PagerArrowsFollowTheIndexAndTheReadingDirection)
{
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        test::ScreenStage own;
        own.seed(test::ScreenStage::Seed()
                     .file(QStringLiteral("A.txt"), QStringLiteral("first"))
                     .file(QStringLiteral("B.txt"), QStringLiteral("second"))
                     .file(QStringLiteral("C.txt"), QStringLiteral("third")));
        own.open(QStringLiteral("/folder-browser"), {1000, 700, false, language});
        auto* browser = qobject_cast<FolderBrowserScreen*>(own.screen());
        ASSERT_TRUE(QTest::qWaitFor([&] { return browser->model().state().rows.size() == 3; }, kScreenWaitMs));
        ASSERT_TRUE(browser->open(QStringLiteral("view:A.txt")));
        own.settle();
        auto* pager = own.view().findChild<FileViewerScreen*>();
        ASSERT_NE(pager, nullptr);
        PagerArrowButton& previous = pager->previousArrow();
        PagerArrowButton& next = pager->nextArrow();
        const bool rtl = language == QLatin1String("ar");
        SCOPED_TRACE(language.toStdString());
        EXPECT_FALSE(previous.isVisible());
        EXPECT_TRUE(next.isVisible());
        const int middle = next.parentWidget()->width() / 2;
        EXPECT_EQ(next.x() < middle, rtl) << "next sits on the trailing edge";
        EXPECT_NEAR(next.geometry().center().y(), next.parentWidget()->height() / 2, 1) << "centred vertically";

        QTest::mouseClick(&next, Qt::LeftButton);
        own.settle();
        EXPECT_EQ(pager->model().state().index, 1);
        EXPECT_TRUE(previous.isVisible());
        EXPECT_TRUE(next.isVisible());
        EXPECT_EQ(previous.x() > middle, rtl) << "previous sits on the leading edge";
        EXPECT_EQ(std::min(previous.x(), next.x()), ViewerPagerScreen::kArrowInset);

        QTest::mouseClick(&next, Qt::LeftButton);
        own.settle();
        EXPECT_EQ(pager->model().state().index, 2);
        EXPECT_FALSE(next.isVisible()) << "none past the last file";
        QTest::mouseClick(pager->currentPage(), Qt::LeftButton);
        own.settle();
        EXPECT_FALSE(previous.isVisible()) << "a tap hides the arrows";
    }
}

TEST_F(ViewerScreensTest, ArchiveBrowserListsTheArchive)
{
    FolderBrowserScreen& browser = openBrowser();
    const QString folder = QFileInfo(browser.model().state().rows.first().entry.path).path();
    // An archive that is not one: the error message shows.
    QFile fake(QDir(folder).filePath(QStringLiteral("Broken.zip")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a zip");
    fake.close();
    browser.model().openDir(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.model().state().rows.size() == 4; }, kScreenWaitMs));
    ASSERT_TRUE(browser.open(QStringLiteral("view:Broken.zip")));
    auto* archive = stage.view().findChild<ArchiveBrowserScreen*>();
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !archive->model().state().loading; }, kScreenWaitMs));
    stage.settle();
    EXPECT_TRUE(stage.shows(QStringLiteral("Can't open this file")));
}

// The viewers' fixture section: real files of each kind in the folder, and
// each viewer drawn once its own work (listing, rendering) has settled,
// with no waiting in the test.
class ViewerFixtureTest : public ::testing::Test {
protected:
    FolderBrowserScreen& openWith(const nlohmann::ordered_json& files, const QString& theme = QStringLiteral("light"))
    {
        stage.seed(nlohmann::ordered_json{{"viewerFiles", files}});
        stage.open(QStringLiteral("/folder-browser"), {800, 700, theme == QLatin1String("dark"), QStringLiteral("en")});
        auto* screen = qobject_cast<FolderBrowserScreen*>(stage.screen());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->model().state().loading; }, kScreenWaitMs));
        return *screen;
    }
    // Whether IMAGE has dark ink (text) on its light part.
    static bool hasInk(const QImage& image)
    {
        int light = 0;
        int dark = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const int grey = qGray(image.pixel(x, y));
                light += grey > 230;
                dark += grey < 80;
            }
        }
        return light > 100 && dark > 20;
    }

    test::ScreenStage stage;
};

TEST_F(ViewerFixtureTest, PdfPagesAreRenderedBeforeTheScreenSettles)
{
    FolderBrowserScreen& browser = openWith({{"Report.pdf", "pdf"}, {"Trip.zip", "archive"}, {"Lake.jpg", "photo"}});
    ASSERT_TRUE(browser.open(QStringLiteral("view:Report.pdf")));
    stage.settle();
    auto* pdf = stage.view().findChild<PdfPageView*>();
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->pageCount(), 3);
    EXPECT_FALSE(pdf->pageWorkPending());
    EXPECT_TRUE(hasInk(pdf->grab().toImage())) << qPrintable(stage.grab(QStringLiteral("viewer-pdf-settled")));
}

// A picture of the video page, taken as the devtool's screenshot takes it
// once the screen settled (no polling), shows the clip's first picture and
// not the black page.
TEST_F(ViewerFixtureTest, VideoPageShowsItsPictureWhenTheScreenSettles)
{
    FolderBrowserScreen& browser = openWith({{"Clip.mp4", "video"}});
    ASSERT_TRUE(browser.open(QStringLiteral("view:Clip.mp4")));
    stage.settle();
    auto* video = stage.view().findChild<VideoPlayerScreen*>();
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->view().opened());
    const QImage shot = stage.view().grab().toImage();
    const QWidget* picture = video->findChild<QWidget*>(QStringLiteral("video-picture"));
    ASSERT_NE(picture, nullptr);
    const QRect area(picture->mapTo(&stage.view(), QPoint(0, 0)), picture->size());
    QSet<QRgb> colours;
    for (int y = area.top(); y < area.bottom(); y += 4)
        for (int x = area.left(); x < area.right(); x += 4)
            colours.insert(shot.pixel(x, y) & 0xf0f0f0);
    EXPECT_GE(colours.size(), 6) << qPrintable(stage.grab(QStringLiteral("viewer-video-settled")));
}

TEST_F(ViewerFixtureTest, ArchiveListingIsShownWhenTheScreenSettles)
{
    FolderBrowserScreen& browser = openWith({{"Trip.zip", "archive"}});
    ASSERT_TRUE(browser.open(QStringLiteral("view:Trip.zip")));
    stage.settle();
    auto* archive = stage.view().findChild<ArchiveBrowserScreen*>();
    ASSERT_NE(archive, nullptr);
    EXPECT_FALSE(archive->model().state().loading);
    EXPECT_TRUE(stage.shows(QStringLiteral("docs")));
    EXPECT_TRUE(stage.shows(QStringLiteral("budget.csv")));
}

TEST_F(ViewerFixtureTest, PhotoDecodesAndMalformedSectionsAreRefused)
{
    FolderBrowserScreen& browser = openWith({{"Lake.jpg", "photo"}, {"Notes/report.pdf", "pdf"}});
    ASSERT_TRUE(browser.open(QStringLiteral("view:Lake.jpg")));
    stage.settle();
    auto* pager = stage.view().findChild<FileViewerScreen*>();
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->model().state().title, QStringLiteral("Lake.jpg"));
    EXPECT_NE(pager->currentPage()->findChild<ZoomableCanvas*>(), nullptr);

    test::ScreenStage other;
    EXPECT_THROW(other.seed(nlohmann::ordered_json{{"viewerFiles", {{"../out.jpg", "photo"}}}}), std::exception);
    EXPECT_THROW(other.seed(nlohmann::ordered_json{{"viewerFiles", {{"a.bin", "spreadsheet"}}}}), std::exception);
}

TEST(HtmlDocViewImages, OnlyInlinePicturesLoad)
{
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    dot.save(&buffer, "PNG");
    HtmlDocView view;
    const QString inlined = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    view.showContent(prepareHtmlDoc({QStringLiteral("<img src=\"%1\">").arg(inlined), {}}));
    EXPECT_EQ(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("inline-picture:0")))
                  .value<QPixmap>()
                  .size(),
              QSize(2, 2));
    // The page's pictures were decoded before it was shown, off the event
    // loop: laying it out decodes nothing.
    EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(inlined)).isValid());
    EXPECT_FALSE(
        view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("data:text/plain;base64,aGk="))).isValid());
    EXPECT_FALSE(
        view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("https://example.org/a.png"))).isValid());
}

// A page of thousands of pictures took a second to turn into a document on
// the window's thread: it is built on a worker and the view adopts it, its
// pictures among the document's resources.
TEST(HtmlDocViewImages, ADocumentBuiltOnAWorkerIsAdopted)
{
    Executors executors;
    auto* view = new HtmlDocView;
    const QString styleSheet = view->document()->defaultStyleSheet();
    const QFont font = view->document()->defaultFont();
    // Pictures it does not carry are blank in the document itself, so it
    // reads no file and decodes no other data address while laid out.
    const QByteArray page = test::pageWithInlinedPictures(test::pngPicture(3, 2, false), 2) +
                            "<img src=\"file:///etc/hostname\"><img src=\"data:image/svg+xml;utf8,<svg/>\">";
    auto building = executors.runCpu([page, styleSheet, font] {
        HtmlDocContent content = prepareHtmlDoc({QString::fromLatin1(page), {}});
        buildHtmlDocument(content, styleSheet, font);
        return content;
    });
    building.waitForFinished();
    HtmlDocContent content = building.result();
    ASSERT_NE(content.document, nullptr);
    QTextDocument* built = content.document.get();
    view->showContent(content);
    EXPECT_EQ(view->document(), built);
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("picture 1")));
    EXPECT_EQ(
        built->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("inline-picture:1"))).value<QImage>().size(),
        QSize(3, 2));
    for (const char* outside : {"file:///etc/hostname", "data:image/svg+xml;utf8,<svg/>"})
        EXPECT_EQ(built->resource(QTextDocument::ImageResource, QUrl(QLatin1String(outside))).value<QImage>().size(),
                  QSize(1, 1))
            << outside;
    view->showDocument(std::nullopt);
    EXPECT_FALSE(view->showsDocument());
    content = {};
    delete view;
}

// A page one point wide and 200 inches tall, fitted to the width, would
// render as a picture of gigabytes: the view lowers the zoom until every
// page renders within the budget, and an ordinary page keeps its fit.
TEST(PdfPageBudget, EveryPageRendersWithinThePixelBudget)
{
    test::TempDir dir;
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    // The ordinary page stays fitted to the width (about 780 px).
    const struct {
        double width;
        double height;
        qint64 atLeast;
    } cases[] = {{1, 14400, kPdfPagePixels / 2}, {595, 842, 600 * 800}};
    for (const auto& c : cases) {
        PdfPageView view(dir.write(QStringLiteral("page.pdf"), test::tallPdf(c.width, c.height)), texts);
        view.resize(800, 600);
        view.show();
        ASSERT_FALSE(view.failed());
        EXPECT_GE(view.largestPagePixels(), c.atLeast);
        EXPECT_LE(view.largestPagePixels(), kPdfPagePixels);
    }
}

} // namespace
} // namespace orbvane
