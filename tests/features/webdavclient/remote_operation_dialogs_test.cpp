/*
 * Drives two dialogs on a test stage: one shows a size that arrives after it has opened, the other
 * walks remote folders and answers with one of them. The size dialog shares its model with the
 * test, which finishes the model and then measures the laid-out panel. The folder picker reads
 * through a real WebDAV client from a fake server, so the path runs from a PROPFIND reply through
 * the picker's model to its rows. Both need the event loop: layout has to be processed before it
 * is measured, and a listing has to finish before its rows are checked.
 */
#include "core/concurrency/executors.h"
#include "core/net/http_client.h"
#include "core/webdav/webdav_dav_client.h"
#include "features/webdavclient/remote_folder_picker_dialog.h"
#include "features/webdavclient/remote_folder_picker_model.h"
#include "features/webdavclient/remote_size_dialog.h"
#include "features/webdavclient/remote_size_model.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/screens/kit_stage.h"

#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::KitStage;

// The size dialog is made for "Calculating…" and must grow when the
// result brings a second line, in either direction of writing.
TEST(RemoteSizeDialogTest, GrowsToShowTheResultAndKeepsTheSizeInOnePiece)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
        KitStage stage(AppTheme::light(), QSize(400, 800));
        stage.window().setLayoutDirection(direction);
        stage.window().show();
        // Shared between the dialog and the test, so finish() on the test's copy reaches the
        // dialog that is already open.
        auto size = std::make_shared<RemoteSizeModel>("Photos", "Calculating…");
        auto* dialog = new RemoteSizeDialog(&stage.page(), size, "OK");
        dialog->open();
        // Lets the first layout happen; without it the height taken next would not be that of the
        // panel with one line.
        QCoreApplication::processEvents();
        const int before = dialog->panelRect().height();
        size->finish("Size: 7.0 MB\nItems: 3", "7.0 MB", 3);
        QCoreApplication::processEvents();
        ToneLabel* text = dialog->textLabel();
        EXPECT_GT(dialog->panelRect().height(), before);
        // Asks the label how tall its text needs to be at its present width. A panel that grew too
        // little would pass the check above but fail here.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the second line is not cut off";
        EXPECT_TRUE(dialog->panelRect().contains(text->mapTo(dialog, text->rect().bottomRight())));
        const bool rtl = direction == Qt::RightToLeft;
        // In right-to-left layout the size is wrapped in U+200E, the left-to-right mark, so that
        // the number and its unit keep their order. In left-to-right layout the marks must be
        // absent, hence the comparison with rtl.
        EXPECT_EQ(text->text().contains(QChar(0x200E) + QStringLiteral("7.0 MB") + QChar(0x200E)), rtl);
        EXPECT_EQ(bool(dialog->titleLabel()->alignment() & Qt::AlignRight), rtl) << "a Latin name follows the app";
        dialog->finish();
    }
}

TEST(RemoteSizeDialogTest, LongNamesTakeTwoLinesAtMost)
{
    KitStage stage(AppTheme::light(), QSize(400, 800));
    stage.window().show();
    // Six times 31 characters plus the extension gives 190, far more than two lines of a window
    // 400 wide can hold.
    const QString name = QString("Quarterly report final version ").repeated(6) + ".pdf";
    auto* dialog = new RemoteSizeDialog(&stage.page(), std::make_shared<RemoteSizeModel>(name, "Calculating…"), "OK");
    dialog->open();
    QCoreApplication::processEvents();
    const QString shown = dialog->titleLabel()->text();
    // One line break means two lines, and the ellipsis U+2026 at the end shows that the rest was
    // dropped.
    EXPECT_EQ(shown.count('\n'), 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    dialog->finish();
}

// Builds a multistatus body in which every href is a folder. The hrefs go in unescaped, so they
// must not contain characters that are special in XML.
QByteArray folderListing(const QStringList& hrefs)
{
    QByteArray body = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">)";
    for (const QString& href : hrefs)
        body += "<d:response><d:href>" + href.toUtf8() +
                "</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop>"
                "</d:propstat></d:response>";
    return body + "</d:multistatus>";
}

TEST(RemoteFolderPickerDialogTest, WalksDownShowsUpAndEmptyAndAnswersTheShownFolder)
{
    test::FakeHttpServer fake;
    const auto reply = [](const QStringList& hrefs) {
        return test::FakeHttpReply{207, {{"Content-Type", "application/xml"}}, folderListing(hrefs)};
    };
    // As in a real depth-one answer, the folder itself comes first; the picker leaves it out, so
    // three hrefs give two rows. The second folder lists only itself and therefore counts as
    // empty.
    fake.on("PROPFIND", "/dav/", reply({"/dav/", "/dav/Photos/", "/dav/Music/"}));
    fake.on("PROPFIND", "/dav/Music/", reply({"/dav/Music/"}));
    Executors executors;
    HttpClient http;
    WebDavDavClient client(http, executors, "u", "p");
    RemoteFolderPickerModel picker(client, fake.url("/dav/").toString(),
                                   lookupAppLocalizations(LocaleTag::parse(u"en")));
    KitStage stage(AppTheme::light(), QSize(400, 800));
    stage.window().show();
    auto* dialog = new RemoteFolderPickerDialog(&stage.page(), picker, "Cancel");
    QVariant answer;
    // Connected before the dialog opens, so the answer is caught whenever it is given.
    QObject::connect(dialog, &ModalOverlay::finished, [&answer](const QVariant& result) { answer = result; });
    dialog->open();
    EXPECT_TRUE(dialog->pageWorkPending());
    // The listing comes over a socket, so the rows exist only after the event loop has run. The
    // wait ends as soon as the work is done; 20 seconds is only the limit.
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return !dialog->pageWorkPending(); }, 20000));
    EXPECT_FALSE(dialog->upRow()->isVisible()) << "no way up from the root";
    ASSERT_TRUE(dialog->list()->isVisible());
    EXPECT_EQ(dialog->list()->model()->rowCount(), 2);
    // The server named Photos before Music, so finding Photos in the second row shows that the
    // picker sorts.
    EXPECT_EQ(dialog->list()->model()->index(1, 0).data().toString(), "Photos");

    // Row 0 is Music after sorting. The signal is emitted directly, which enters the folder
    // without simulating a click on the row.
    emit dialog->list()->rowActivated(0);
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return !dialog->pageWorkPending(); }, 20000));
    EXPECT_TRUE(dialog->upRow()->isVisible());
    EXPECT_FALSE(dialog->list()->isVisible());
    EXPECT_NE(dialog->findChild<ToneLabel*>("pickerEmpty"), nullptr);
    EXPECT_TRUE(dialog->findChild<ToneLabel*>("pickerEmpty")->isVisible());
    EXPECT_EQ(dialog->findChild<ToneLabel*>("pickerEmpty")->text(), "—");

    dialog->confirmButton()->click();
    // The answer is the full address of the folder on show, not of a selected row; here that is
    // the empty Music folder. It is read right after the click, without another turn of the event
    // loop.
    EXPECT_EQ(answer.toString(), fake.url("/dav/Music/").toString());
}

} // namespace
} // namespace orbvane
