// The file manager's page binds its model: the listing as tiles and rows
// where the model's hit test finds them, the bars, and the text views.
#include "features/filebrowser/folder_browser_screen.h"

#include "core/app/core_services.h"
#include "core/concurrency/executors.h"
#include "core/i18n/locale_tag.h"
#include "features/filebrowser/html_doc_view.h"
#include "features/filebrowser/linkified_text.h"
#include "features/filebrowser/pdf_thumbnailer.h"
#include "features/filebrowser/share_pick_folder_screen.h"
#include "features/filebrowser/text_file_view.h"
#include "features/shell/root_view.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/file_drop_target.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/hostile_files.h"
#include "tests/support/screens/screen_stage.h"
#include "tests/support/temp_dir.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Exercises the folder page through a staged app: a test seeds files, opens the route, waits for
// the model's rows and settles the stage before it looks at what is shown. Input goes through the
// model, through buttons or as events sent to widgets, and results are read back from the model's
// state, the texts on the page or the disk. The link, text view and PDF tests skip the page and
// call their classes directly. Loading is asynchronous, so the waits poll a condition for up to
// this many milliseconds instead of sleeping for a fixed time.
constexpr int kScreenWaitMs = 10000;

TEST(FolderBrowserScreen, ShowsTheListingWhereTheHitTestFindsIt)
{
    test::ScreenStage stage;
    // An entry without content becomes a folder, one with text a file. The folder docs stays
    // empty, which the last check of this test relies on.
    stage.seed(test::ScreenStage::Seed()
                   .file(QStringLiteral("docs"), std::nullopt)
                   .file(QStringLiteral("a.txt"), QStringLiteral("hello")));
    stage.open(QStringLiteral("/folder-browser"), {1000, 700, false, QStringLiteral("en")});
    auto* screen = qobject_cast<FolderBrowserScreen*>(stage.screen());
    ASSERT_NE(screen, nullptr);
    FolderBrowserModel& model = screen->model();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !model.state().loading && model.state().rows.size() == 2; }, kScreenWaitMs));
    stage.settle();
    EXPECT_TRUE(stage.shows(QStringLiteral("My folder")));
    // Both layouts are covered whichever one the page starts in, because the view is toggled only
    // when it differs from the one wanted.
    for (const bool grid : {true, false}) {
        if (model.state().grid != grid)
            model.toggleView();
        stage.settle();
        // The keys are row indexes, so a hit test at the centre of a rectangle has to give back
        // the key it is stored under.
        const QMap<int, QRect> rects = screen->tileRects();
        ASSERT_EQ(rects.size(), 2) << grid;
        for (auto it = rects.cbegin(); it != rects.cend(); ++it)
            EXPECT_EQ(screen->entryAt(it.value().center()), it.key()) << grid;
    }
    // Folders are listed before files: docs is the first row although a.txt comes earlier in the
    // alphabet, so this opens the empty folder.
    model.openDir(model.state().rows.first().entry.path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.state().loading; }, kScreenWaitMs));
    stage.settle();
    EXPECT_TRUE(stage.shows(QStringLiteral("Folder is empty")));
}

TEST(FolderBrowserScreen, MoveOpensThePickerPageThatWalksAndAnswers)
{
    test::ScreenStage stage;
    // Seeding a/b/keep also makes the folders above it, so the root shows two rows, a and
    // note.txt.
    stage.seed(test::ScreenStage::Seed()
                   .file(QStringLiteral("a/b/keep"), QStringLiteral("k"))
                   .file(QStringLiteral("note.txt"), QStringLiteral("n")));
    stage.open(QStringLiteral("/folder-browser"), {1000, 700, false, QStringLiteral("en")});
    auto* screen = qobject_cast<FolderBrowserScreen*>(stage.screen());
    ASSERT_NE(screen, nullptr);
    FolderBrowserModel& model = screen->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().rows.size() == 2; }, kScreenWaitMs));
    const QString root = model.state().rootPath;
    const QString note = root + QStringLiteral("/note.txt");
    model.select({note});
    model.runSelectionAction(FolderCommand::move);
    SharePickFolderScreen* picker = nullptr;
    // The condition stores the page it finds while it polls, so picker is set as soon as the wait
    // succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = stage.view().findChild<SharePickFolderScreen*>()) != nullptr; },
                                kScreenWaitMs));
    stage.settle();
    EXPECT_EQ(picker->bar()->subtitle(), QStringLiteral("1 item · My folder"));
    EXPECT_EQ(picker->confirmButton()->text(), QStringLiteral("Move here"));
    EXPECT_EQ(picker->checkButton()->toolTip(), QStringLiteral("Move here"));
    picker->model().openName(QStringLiteral("a"));
    picker->model().openName(QStringLiteral("b"));
    stage.settle();
    // The folder b holds only the file keep, and the picker lists folders alone, so it shows its
    // empty text here.
    EXPECT_TRUE(stage.shows(QStringLiteral("No folders inside")));
    // Below the root the leading button goes up one level instead of closing the picker: from a/b
    // to a.
    picker->leading();
    EXPECT_EQ(picker->model().state().dir, root + QStringLiteral("/a"));
    // Confirming takes the folder now shown, so the note must land in a and not in b, which was
    // visited before.
    picker->confirmButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(root + QStringLiteral("/a/note.txt")); }, kScreenWaitMs));
    EXPECT_FALSE(QFileInfo::exists(note));
}

TEST(FolderBrowserScreen, FilesDroppedOnTheListAreAddedAndTheLightGoesOut)
{
    test::ScreenStage stage;
    test::TempDir outside;
    // The name is the same as that of the seeded file, which forces the added copy to take a free
    // name, photo (2).png, and leaves the old file its own.
    const QString dropped = outside.write(QStringLiteral("photo.png"), "png");
    stage.seed(test::ScreenStage::Seed().file(QStringLiteral("photo.png"), QStringLiteral("old")));
    stage.open(QStringLiteral("/folder-browser"), {1000, 700, false, QStringLiteral("en")});
    auto* screen = qobject_cast<FolderBrowserScreen*>(stage.screen());
    ASSERT_NE(screen, nullptr);
    FolderBrowserModel& model = screen->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().rows.size() == 1; }, kScreenWaitMs));
    QMimeData data;
    // The second address is a folder. It is skipped, which is why one row is added and the message
    // counts 1 for two dropped addresses.
    data.setUrls({QUrl::fromLocalFile(dropped), QUrl::fromLocalFile(outside.path())});
    FileDropTarget* target = screen->dropTarget();
    // The event keeps only a pointer to the mime data, so data has to outlive both events.
    // sendEvent delivers at once, and the highlight can be checked without waiting.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(target->highlighted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_FALSE(target->highlighted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.state().rows.size() == 2; }, kScreenWaitMs));
    stage.settle();
    EXPECT_TRUE(stage.shows(QStringLiteral("photo (2).png")));
    EXPECT_TRUE(stage.shows(QStringLiteral("Added: 1")));
}

TEST(LinkifiedText, AddressesBecomeLinksWithoutTrailingPunctuation)
{
    QStringList links;
    const QString html =
        LinkifiedText::toHtml(QStringLiteral("see https://a.example/x). and HTTP://b.example, <b>"), &links);
    // The closing bracket and full stop after the first address and the comma after the second
    // stay outside the links. The scheme is matched in either case, and the address is kept as it
    // was typed.
    EXPECT_EQ(links, (QStringList{"https://a.example/x", "HTTP://b.example"}));
    EXPECT_TRUE(html.contains(QStringLiteral("</a>). and")));
    // The result is HTML, so markup in the plain text has to be escaped or it would be read as
    // tags.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;")));
}

// Supplies what a text view needs when it is built without the page: the stage's executors and
// recording platform, a folder for its input and the English texts. The views are locals of the
// test bodies, so they are destroyed before these members.
class TextViewsTest : public ::testing::Test {
protected:
    test::ScreenStage stage;
    test::TempDir dir;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
};

TEST_F(TextViewsTest, ShortcutGetsGoToLinkAndLinksOpenOnlyWebAddresses)
{
    // The indented lower-case key and the spaces around the value are deliberate input: the
    // address must still be found, and without the blanks.
    const QString path =
        dir.write(QStringLiteral("site.url"), "[InternetShortcut]\n  url =  https://a.example/page  \n");
    TextFileView view(path, TextFileView::Mode::plain, stage.services().executors(), stage.platform(), texts);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.shownText().has_value(); }, kScreenWaitMs));
    EXPECT_EQ(view.goToLink(), QStringLiteral("https://a.example/page"));
    openExternalUrl(stage.platform(), QStringLiteral("file:///etc/passwd"));
    openExternalUrl(stage.platform(), QStringLiteral("example.org"));
    const auto opened = stage.platform().callsOf(QStringLiteral("openUrl"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toUrl(), QUrl(QStringLiteral("https://example.org")));
}

TEST_F(TextViewsTest, AutoViewFallsBackForBinary)
{
    // The explicit length keeps the zero byte and the b after it; built from the literal alone,
    // the array would end after the a.
    const QString path = dir.write(QStringLiteral("blob.bin"), QByteArray("a\0b", 3));
    auto* fallback = new QWidget;
    TextFileView view(path, TextFileView::Mode::autoDetect, stage.services().executors(), stage.platform(), texts,
                      fallback);
    bool shown = false;
    // The wait uses the signal because shownText stays empty when the fallback is chosen, so
    // polling it would run into the timeout. A signal sent from within the constructor would be
    // missed here.
    QObject::connect(&view, &TextFileView::shown, [&shown] { shown = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, kScreenWaitMs));
    EXPECT_FALSE(view.shownText().has_value());
}

TEST_F(TextViewsTest, HtmlViewLoadsNothingFromOutside)
{
    HtmlDocView view;
    view.showDocument(
        QStringLiteral("<p>hi</p><img src=\"http://127.0.0.1:9/x.png\"><img src=\"file:///etc/hostname\">"));
    EXPECT_TRUE(view.showsDocument());
    // An invalid variant means that the image was refused, even though the address names a local
    // file.
    EXPECT_FALSE(
        view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname"))).isValid());
    view.showDocument(QString());
    EXPECT_FALSE(view.showsDocument());
}

TEST(PdfThumbnailer, RendersTheFirstPage260Wide)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    {
        // The inner scope matters: the painter is destroyed first and then the writer, which
        // finishes the PDF before render reads it.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::black);
    }
    const QImage image = QImage::fromData(PdfThumbnailer::render(path), "JPEG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 260);
    // Integer arithmetic gives 260 * 297 / 210 = 367, while the exact value is about 367.7, so the
    // tolerance of 2 absorbs the rounding.
    EXPECT_NEAR(image.height(), 260 * 297 / 210, 2);
    EXPECT_TRUE(PdfThumbnailer::render(dir.write(QStringLiteral("bad.pdf"), "not a pdf")).isEmpty());
}

// A page of any shape renders within the tile's few widths: a page one
// point wide and 200 inches tall took gigabytes when its height followed
// the 260 px width.
TEST(PdfThumbnailer, PagesOfAnyShapeRenderWithinTheBudget)
{
    // The page's width and height are in points, the expected size is in pixels.
    struct Case {
        double width;
        double height;
        QSize expected;
    };
    // A page is scaled to 260 px wide unless that makes it taller than 1040 px, four times the
    // width; then the height decides. For 1 x 14400 the scale is 1040 / 14400, and the width of
    // about 0.07 is raised to 1. For 14400 x 1 the height of about 0.02 is raised to 1 as well.
    // 595 x 842 gives 260 * 842 / 595, about 367.9, so 368. 100 x 400 meets the limit exactly.
    const Case cases[] = {
        {1, 14400, {1, 1040}},
        {14400, 1, {260, 1}},
        {595, 842, {260, 368}},
        {100, 400, {260, 1040}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.width).arg(c.height).toStdString());
        // The computed size and the decoded image are checked separately, so a renderer that
        // ignored the computed size would still fail.
        EXPECT_EQ(PdfThumbnailer::thumbnailSize(QSizeF(c.width, c.height)), c.expected);
        const QString path = dir.write(QStringLiteral("page.pdf"), test::tallPdf(c.width, c.height));
        const QImage image = QImage::fromData(PdfThumbnailer::render(path), "JPEG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected);
    }
}

} // namespace
} // namespace orbvane
