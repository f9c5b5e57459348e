/*
 * Checks the remote file browser's model from listing to deletion, mostly against a real WebDAV
 * server that shares a temporary folder. The fixture fills the folder, starts the server and opens
 * a model on it; the tests then call what a screen would call and read the model's state. Files
 * handed to viewers end up in a recording opener or a recording platform, and yes-or-no questions
 * in a recording double whose answer a test can set. Entering a folder, going back and deleting
 * lead to a new listing, so tests wait for it before reading rows again, and row indices are
 * looked up by name.
 */
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/net/http_client.h"
#include "core/webdav/webdav_server.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/widgets/browser_item_rects.h"
#include "features/widgets/file_name_text.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_webdav_browse_questions.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/screens/recording_platform.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;
using Key = WebDavBrowseModel::Key;

// Notes which viewer was asked for instead of opening one. Files meant for the system do not pass
// through here; they reach the platform's openUrl.
class RecordingOpener : public RemoteFileOpener {
public:
    void openGallery(QList<RemoteGalleryItem> items, int start, QMap<QString, QString> headers,
                     DeleteItem onDelete) override
    {
        galleryItems = items;
        galleryStart = start;
        galleryHeaders = headers;
        // Kept so that a test can call it later, as the gallery would when the user deletes an
        // item.
        deleteItem = onDelete;
        opened << "gallery";
    }
    QCoro::Task<void> openPdf(QString path, QString) override
    {
        // Only the file name is noted, since the folder is a temporary one with a different path
        // in every run.
        opened << "pdf:" + QFileInfo(path).fileName();
        co_return;
    }
    QCoro::Task<void> openAudio(QString path, QString) override
    {
        opened << "audio:" + QFileInfo(path).fileName();
        co_return;
    }
    QStringList opened;
    QList<RemoteGalleryItem> galleryItems;
    // Starts at -1 so that a gallery that was never opened differs from one opened at its first
    // item.
    int galleryStart = -1;
    QMap<QString, QString> galleryHeaders;
    DeleteItem deleteItem;
};

// Creates missing parent folders, so a nested path like Zeta/inner.txt needs no step of its own. A
// failed open leaves only this helper, with the failure recorded.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The browser over our own WebDAV server on loopback.
class WebDavBrowseModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.filePath("share");
        // Covers every viewer, a type without one, a hidden name and an upper-case extension. Each
        // file holds "content", which is 7 bytes and explains the "7 B" checked later.
        for (const char* name :
             {"b.txt", "a.jpg", "clip.mp4", "doc.pdf", "song.mp3", "data.bin", "page.html", ".hidden", "Pic.SVG"})
            writeFile(root + "/" + name, "content");
        writeFile(root + "/Zeta/inner.txt", "x");
        // Its only file is hidden, so the folder exists on disk but lists as empty.
        writeFile(root + "/alpha/.keep", "");
        server = std::make_unique<WebDavServer>(executors, hashCache);
        server->config().root = root;
        server->config().user = "user";
        server->config().password = "pass";
        // Port 0 lets the system pick a free one, so base() is meaningful only after the start.
        server->config().port = 0;
        server->config().bindAddress = QHostAddress::LocalHost;
        runTask(server->start());
    }
    void TearDown() override
    {
        // The model goes first, so it no longer talks to the server while that is being stopped.
        model.reset();
        runTask(server->stop());
    }

    // Has no slash at the end on purpose; the model has to add it.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server->boundPort()); }

    // Replaces any earlier model and returns after the first listing, whether it worked or failed.
    // The reference is valid until the next open() or the end of the test.
    WebDavBrowseModel& open(const QString& url, const QString& password = "pass")
    {
        model = std::make_unique<WebDavBrowseModel>(
            WebDavBrowseModel::Deps{http, executors, platform, opener, dialogs, texts, temp.path()},
            WebDavConnection{"id", "", url, "user", password});
        runTask(model->load());
        return *model;
    }
    // Waits until the model is no longer loading. Needed after a step that may leave a listing
    // running when it returns.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !model->state().loading; }, 20000));
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& row : model->state().rows)
            out << row.name;
        return out;
    }
    // The selection holds hrefs, so they are matched against the rows. The result is in listing
    // order, not in the order of selecting.
    QStringList selectedNames() const
    {
        QStringList out;
        for (const auto& row : model->state().rows) {
            if (model->state().selected.contains(row.href))
                out << row.name;
        }
        return out;
    }
    // The rows laid out as a column of 400 × 48 from (0, 0).
    BrowserItemRects rows() const
    {
        // Row i covers y from 48·i to 48·i + 47, so the tenth row ends at 479 and 480 is already
        // outside.
        QMap<int, QRect> rects;
        for (int i = 0; i < model->entries().size(); ++i)
            rects.insert(i, QRect(0, i * 48, 400, 48));
        return BrowserItemRects(rects);
    }
    // The result is used unchecked, so the name must be in the current listing. Look it up again
    // after each change, because the rows move.
    int index(const QString& name) const { return *model->indexOf(name); }

    // Share, downloads and hash cache are kept in separate folders, so a downloaded file cannot
    // turn up in the listing.
    test::TempDir dir;
    test::TempDir temp;
    test::TempDir state;
    QString root;
    // Declared ahead of the hash cache, the server and the model that use it, since members are
    // built in this order and destroyed in reverse.
    Executors executors;
    FileHashCache hashCache{state.path(), executors};
    std::unique_ptr<WebDavServer> server;
    HttpClient http;
    test::RecordingPlatform platform;
    RecordingOpener opener;
    test::RecordingWebDavBrowseQuestions dialogs;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    std::unique_ptr<WebDavBrowseModel> model;
};

// --- listing -----------------------------------------------------------------------

TEST_F(WebDavBrowseModelTest, ListsFoldersFirstWithoutHiddenNamesAtRootWithSlash)
{
    auto& m = open(base());
    EXPECT_EQ(m.state().stack, (QStringList{base() + "/"}));
    // The connection has no name, so the address stands in as the title, in the form it was given
    // and without the added slash.
    EXPECT_EQ(m.state().title, base());
    // Folders come first, and within each group letter case is ignored: alpha precedes Zeta, and
    // Pic.SVG stands between page.html and song.mp3.
    EXPECT_EQ(names(), (QStringList{"alpha", "Zeta", "a.jpg", "b.txt", "clip.mp4", "data.bin", "doc.pdf", "page.html",
                                    "Pic.SVG", "song.mp3"}));
    EXPECT_EQ(m.state().rows[index("b.txt")].subtitle, "7 B");
    EXPECT_EQ(m.state().rows[0].subtitle, "") << "folders show no size";
    EXPECT_EQ(m.state().rows[0].icon, RemoteRowIcon::folder);
    EXPECT_EQ(m.state().rows[index("doc.pdf")].icon, RemoteRowIcon::pdf);
}

TEST_F(WebDavBrowseModelTest, WrongPasswordShowsTheClientsMessageAndNoRows)
{
    auto& m = open(base(), "wrong");
    // Asserted because the next line reads the message; the model must have one and must also have
    // stopped loading.
    ASSERT_TRUE(m.state().error);
    EXPECT_FALSE(m.state().error->isEmpty());
    EXPECT_TRUE(m.state().rows.isEmpty());
    EXPECT_FALSE(m.state().loading);
}

TEST_F(WebDavBrowseModelTest, SizeTexts)
{
    // Units change at powers of 1024. Below that the number is whole, above it has one decimal:
    // 1536 / 1024 gives "1.5 KB", and 5 MB plus 524288 bytes gives "5.5 MB".
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048576, "1.0 MB"},
        {5 * 1048576 + 524288, "5.5 MB"},
        {1073741824, "1.0 GB"},
        {3LL << 30, "3.0 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(WebDavBrowseModel::fmtSize(bytes), text) << bytes;
}

TEST(WebDavBrowseListingTest, MissingSizeGivesNoSubtitle)
{
    test::FakeHttpServer fake;
    // The second entry carries no length, which a fake reply makes easy to arrange. The first is
    // the folder itself and yields no row, so one row remains.
    const QByteArray body = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">
<d:response><d:href>/dav/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop></d:propstat></d:response>
<d:response><d:href>/dav/nosize.txt</d:href><d:propstat><d:prop><d:resourcetype/></d:prop></d:propstat></d:response>
</d:multistatus>)";
    fake.on("PROPFIND", "/dav/", test::FakeHttpReply{207, {{"Content-Type", "application/xml"}}, body});
    Executors executors;
    HttpClient http;
    test::RecordingPlatform platform;
    RecordingOpener opener;
    test::RecordingWebDavBrowseQuestions dialogs;
    test::TempDir temp;
    WebDavBrowseModel model(
        {http, executors, platform, opener, dialogs, lookupAppLocalizations(LocaleTag::parse(u"en")), temp.path()},
        WebDavConnection{"", "Named", fake.url("/dav").toString(), "", ""});
    runTask(model.load());
    ASSERT_EQ(model.state().rows.size(), 1);
    EXPECT_EQ(model.state().rows[0].name, "nosize.txt");
    // An unknown size leaves the text empty instead of showing "0 B", which is what a known size
    // of zero gives.
    EXPECT_EQ(model.state().rows[0].subtitle, "");
    EXPECT_EQ(model.state().title, "Named");
    EXPECT_EQ(fake.requests().first().target, "/dav/") << "a saved URL without a slash is browsed with one";
}

// --- navigation and back ----------------------------------------------------------------

TEST_F(WebDavBrowseModelTest, BackClosesAtRootGoesUpInFolderAndClearsSelection)
{
    auto& m = open(base());
    runTask(m.tap(index("Zeta"), false));
    settle();
    EXPECT_EQ(names(), (QStringList{"inner.txt"}));
    EXPECT_EQ(m.state().stack.last(), base() + "/Zeta/");

    // Back undoes one thing at a time: first the selection, then the folder, and only at the root
    // does it answer true. The stack still holding two entries shows that the first call did not
    // also go up.
    m.startSelection(0);
    EXPECT_FALSE(m.requestClose()) << "in selection mode back only clears it";
    EXPECT_FALSE(m.state().selecting);
    EXPECT_EQ(m.state().stack.size(), 2);

    EXPECT_FALSE(m.requestClose()) << "in a subfolder back goes up";
    settle();
    EXPECT_EQ(m.state().stack.size(), 1);
    // True only tells the caller that it may close. The model itself stays usable, and the test
    // goes on browsing with it.
    EXPECT_TRUE(m.requestClose()) << "at the root back closes";

    runTask(m.tap(index("alpha"), false));
    settle();
    // A folder with nothing to show is not a failure, so both the rows and the error are empty.
    EXPECT_TRUE(m.state().rows.isEmpty());
    EXPECT_FALSE(m.state().error);
}

// --- opening -------------------------------------------------------------------------------

TEST_F(WebDavBrowseModelTest, FilesOpenInTheirViewers)
{
    struct Case {
        const char* name;
        bool control;
        // "system" stands for a file handed to the platform; other values are compared with what
        // the opener noted.
        const char* opened;
    };
    const Case cases[] = {
        {"a.jpg", false, "gallery"},       {"b.txt", false, "gallery"},           {"page.html", false, "gallery"},
        {"doc.pdf", false, "pdf:doc.pdf"}, {"song.mp3", false, "audio:song.mp3"}, {"data.bin", false, "system"},
        {"a.jpg", true, "system"},
    };
    auto& m = open(base());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One model serves all cases, so both records are cleared to keep an earlier opening from
        // counting for the next.
        opener.opened.clear();
        platform.clearCalls();
        runTask(m.tap(index(c.name), c.control));
        if (QString(c.opened) == "system") {
            ASSERT_EQ(platform.callsOf("openUrl").size(), 1);
            // The system gets a local copy, not the remote address: the file is first downloaded
            // into webdav_dl under the model's temporary folder.
            const QString path = platform.callsOf("openUrl").first().first().toUrl().toLocalFile();
            EXPECT_TRUE(path.endsWith("/webdav_dl/" + QString(c.name))) << path.toStdString();
            EXPECT_TRUE(path.startsWith(temp.path()));
            EXPECT_TRUE(opener.opened.isEmpty());
        } else {
            EXPECT_EQ(opener.opened, QStringList{c.opened});
        }
    }
    runTask(m.tap(index("Zeta"), true));
    settle();
    EXPECT_EQ(m.state().stack.size(), 2) << "control on a folder opens the folder";
}

TEST_F(WebDavBrowseModelTest, GalleryHoldsOnlyMediaTextAndHtmlInListingOrder)
{
    auto& m = open(base());
    runTask(m.tap(index("clip.mp4"), false));
    QStringList gallery;
    for (const auto& item : opener.galleryItems)
        gallery << item.name;
    EXPECT_EQ(gallery, (QStringList{"a.jpg", "b.txt", "clip.mp4", "page.html", "Pic.SVG"}));
    // The start counts within the gallery, not the listing: clip.mp4 is row 4 there, but folders
    // and data.bin, doc.pdf and song.mp3 are left out here, which makes it item 2.
    EXPECT_EQ(opener.galleryStart, 2);
    EXPECT_TRUE(opener.galleryItems[2].isVideo);
    EXPECT_TRUE(opener.galleryItems[1].isText);
    EXPECT_TRUE(opener.galleryItems[3].isHtml);
    EXPECT_TRUE(opener.galleryItems[4].isSvg);
    // The opener receives the login header along with the items, so the addresses can be read
    // without going back to the browser.
    EXPECT_TRUE(opener.galleryHeaders.contains("Authorization"));

    // The gallery's delete removes the file and lists again.
    ASSERT_TRUE(opener.deleteItem);
    // Called as the gallery would. No question is expected here, and when the task ends the file
    // is gone from disk and the rows are already listed anew.
    EXPECT_TRUE(runTask(opener.deleteItem(opener.galleryItems[0])));
    EXPECT_FALSE(QFile::exists(root + "/a.jpg"));
    EXPECT_FALSE(names().contains("a.jpg"));
}

TEST_F(WebDavBrowseModelTest, DownloadNameWithSlashesBecomesUnderscores)
{
    auto& m = open(base());
    // A copy whose name alone is changed; its href still leads to b.txt. The content therefore
    // comes from b.txt while the local name is made from the altered one.
    WebDavEntry entry = m.entries()[index("b.txt")];
    entry.name = "x/y\\z.txt";
    const auto path = runTask(m.download(entry));
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), "x_y_z.txt");
    EXPECT_EQ(QFileInfo(*path).dir().dirName(), "webdav_dl");
    EXPECT_FALSE(QFileInfo(*path).isExecutable());
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "content");
    EXPECT_FALSE(m.state().busy);
}

// --- selection, band and keys ------------------------------------------------------------------

TEST_F(WebDavBrowseModelTest, SelectionIsByHrefAndSurvivesRefresh)
{
    auto& m = open(base());
    m.startSelection(index("b.txt"));
    m.startSelection(index("b.txt"));
    EXPECT_EQ(selectedNames(), QStringList{"b.txt"}) << "a long press keeps a selected row selected";
    EXPECT_FALSE(m.state().canShare == false);
    m.toggleSelect(index("alpha"));
    // Lists again and builds new rows; the selection is found again because it is kept by href and
    // not by row number.
    runTask(m.load());
    EXPECT_EQ(selectedNames(), (QStringList{"alpha", "b.txt"}));
    // In selection mode a tap toggles the row instead of opening it. Both rows were selected, so
    // the second tap empties the selection and ends the mode.
    runTask(m.tap(index("alpha"), false));
    runTask(m.tap(index("b.txt"), false));
    EXPECT_FALSE(m.state().selecting) << "tapping the last selected row leaves selection mode";

    m.startSelection(index("alpha"));
    EXPECT_FALSE(m.state().canShare) << "share needs a file";
    EXPECT_TRUE(m.state().canSave);
    EXPECT_EQ(m.state().selectionTitle, "1");
}

TEST_F(WebDavBrowseModelTest, BandSelectsStrictOverlapsOnly)
{
    auto& m = open(base());
    // Below the tenth row's end at 480, so a press there hits no row and can start a band.
    const int below = 490;
    m.bandStart(QPoint(10, 10), rows().rowAt(QPoint(10, 10)));
    EXPECT_FALSE(m.state().bandStart) << "a press on a row starts no band";

    // Ten rows of 48 from y 0 to 480, 400 wide; every band starts below them.
    struct Case {
        QPoint from;
        QPoint to;
        QStringList selected;
    };
    const Case cases[] = {
        {QPoint(200, below), QPoint(400, 480), {}},           // on the last row's bottom edge only
        {QPoint(200, below), QPoint(400, 479), {"song.mp3"}}, // one pixel into it
        {QPoint(-50, below), QPoint(0, 300), {}},             // the band's right edge on the rows' left edge
        {QPoint(200, below), QPoint(399, 308), {"doc.pdf", "page.html", "Pic.SVG", "song.mp3"}},
    };
    for (const Case& c : cases) {
        m.bandStart(c.from, rows().rowAt(c.from));
        ASSERT_TRUE(m.state().bandStart);
        EXPECT_TRUE(m.state().selecting);
        // The caller works out which rows lie under the band and passes them in. With the last
        // case the band spans y 308 to 490, which meets rows 6 to 9; row 6 covers 288 to 335.
        m.bandUpdate(c.to, rows().rowsUnder(spannedRect(c.from, c.to)));
        QStringList expected = c.selected;
        QStringList got = selectedNames();
        // Both lists are sorted so that only the members are compared, whatever their order.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << c.to.x() << "," << c.to.y();
        m.bandEnd();
        EXPECT_FALSE(m.state().bandStart);
        // Starting a band turns selection mode on, and ending one that caught nothing turns it off
        // again.
        EXPECT_EQ(m.state().selecting, !c.selected.isEmpty());
    }
}

TEST_F(WebDavBrowseModelTest, KeysDeleteOnceAndPasteAlways)
{
    auto& m = open(base());
    QStringList operations;
    QObject::connect(&m, &WebDavBrowseModel::operationRequested,
                     [&operations](const QString& name, auto&&...) { operations << name; });
    EXPECT_FALSE(m.onKey(Key::Delete, false, false)) << "nothing selected: the key passes on";
    EXPECT_FALSE(m.onKey(Key::F8, false, false));
    m.startSelection(index("data.bin"));
    EXPECT_FALSE(m.onKey(Key::Backspace, false, false));
    EXPECT_FALSE(m.onKey(Key::Backspace, true, false));
    EXPECT_TRUE(m.onKey(Key::Delete, false, false));
    // The last flag marks a key that is being held. Its repeats are refused, so three Delete
    // events lead to the single question counted below.
    EXPECT_FALSE(m.onKey(Key::Delete, false, true)) << "a held key asks once";
    EXPECT_FALSE(m.onKey(Key::Delete, false, true));
    test::settle();
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(QFile::exists(root + "/data.bin")) << "answered no";
    EXPECT_TRUE(m.onKey(Key::V, true, false)) << "paste also in selection mode";
    // V pastes only with the first flag set; without it the key passes on.
    EXPECT_FALSE(m.onKey(Key::V, false, false));
    EXPECT_EQ(operations, QStringList{"paste"});

    dialogs.yes = true;
    // Saying no left data.bin selected, so the key has something to act on without a new
    // selection. F8 deletes even with the first flag set, which Backspace does not.
    EXPECT_TRUE(m.onKey(Key::F8, true, false));
    // Waits for the row to go and for the loading to end, because the delete is followed by a new
    // listing.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !names().contains("data.bin") && !model->state().loading; }, 20000));
    EXPECT_FALSE(QFile::exists(root + "/data.bin"));
    EXPECT_FALSE(m.state().selecting);
}

// --- menus ------------------------------------------------------------------------------------

TEST_F(WebDavBrowseModelTest, EntryMenuActsOnTheRowUnderThePointerOnly)
{
    auto& m = open(base());
    // Turns the commands into their words, so a menu can be compared as a list that also fixes its
    // order.
    const auto values = [](const QList<RemoteMenuItem>& items) {
        QStringList out;
        for (const auto& item : items)
            out << WebDavBrowseModel::commandWord(item.command);
        return out;
    };
    EXPECT_EQ(values(m.entryMenu(index("b.txt"))), (QStringList{"sysopen", "open", "size", "move", "delete"}));
    // A folder lacks "sysopen", since only a file can be handed to the system; the other entries
    // are the same.
    EXPECT_EQ(values(m.entryMenu(index("alpha"))), (QStringList{"open", "size", "move", "delete"}));
    EXPECT_EQ(values(m.emptyAreaMenu()), (QStringList{"paste", "newfolder"}));

    // Selects two other files first. The menu is then opened on data.bin, which is not among them,
    // so a delete that used the selection would remove the wrong files.
    m.startSelection(index("a.jpg"));
    m.toggleSelect(index("b.txt"));
    dialogs.yes = true;
    runTask(m.runEntryMenu(index("data.bin"), RemoteCommand::remove));
    settle();
    EXPECT_FALSE(QFile::exists(root + "/data.bin"));
    EXPECT_TRUE(QFile::exists(root + "/a.jpg"));
    EXPECT_TRUE(QFile::exists(root + "/b.txt"));
    // Exactly one question, and it names the row under the pointer instead of counting the
    // selected ones.
    EXPECT_EQ(dialogs.questions, QStringList{texts.fbDeleteConfirm(FileNameText::isolated("data.bin"))});
}

} // namespace
} // namespace orbvane
