/*
 * Drives the uploads, pastes, drops, saves and shares of a WebDAV browser over loopback HTTP, and
 * checks the messages shown and the files left on disk. One fixture runs the program's own server
 * on a temporary folder; the other scripts a server whose download does not match the size it
 * listed. Scripted pages and dialogs and a recording platform play the user, so a test sets the
 * answers first, runs a transfer to its end with runTask, then reads what was recorded. The model
 * has to be loaded before rows can be selected, and the transfers are built on the model, so they
 * go away before it. The name tests need no server, and the last test goes through the real
 * screen.
 */
#include "core/capture/clipboard_paste_queue.h"
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/http/http_connection.h"
#include "core/http/http_errors.h"
#include "core/http/http_request.h"
#include "core/http/http_response.h"
#include "core/net/http_client.h"
#include "core/util/clock.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_server.h"
#include "core/webdavclient/webdav_download_folder.h"
#include "features/capture/capture_pages.h"
#include "features/screens/page_stack.h"
#include "features/screens/platform_clipboard_access.h"
#include "features/screens/screen_context.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_screen.h"
#include "features/webdavclient/webdav_browse_transfers.h"
#include "features/widgets/list_tile.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_webdav_browse_questions.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/recording_platform.h"
#include "tests/support/screens/screen_stage.h"
#include "tests/support/temp_dir.h"

#include <QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Gives the model an opener without any viewer appearing: the gallery call does nothing and the
// two tasks finish at once.
class TransferTestOpener : public RemoteFileOpener {
public:
    void openGallery(QList<RemoteGalleryItem>, int, QMap<QString, QString>, DeleteItem) override {}
    QCoro::Task<void> openPdf(QString, QString) override { co_return; }
    QCoro::Task<void> openAudio(QString, QString) override { co_return; }
};

// The capture pages as a script.
class TransferTestPages : public CapturePages {
public:
    QCoro::Task<QStringList> capturePhotosWithCamera() override { co_return photos; }
    QCoro::Task<std::optional<QString>> recordVoiceToTemp() override { co_return voice; }
    QCoro::Task<std::optional<TextNote>> composeTextNote() override { co_return note; }
    QCoro::Task<std::optional<QString>> askWebUrl() override { co_return url; }
    // Left at their defaults, an empty list and empty optionals, these answers stand for a page
    // the user closed.
    QStringList photos;
    std::optional<QString> voice;
    std::optional<TextNote> note;
    std::optional<QString> url;
};

// Answers both questions at once from its fields; an empty optional stands for a dismissed dialog.
class TransferTestDialogs : public WebDavTransferDialogs {
public:
    QCoro::Task<std::optional<QString>> chooseCapture() override { co_return capture; }
    QCoro::Task<std::optional<SaveDestinationChoice>> chooseDestination(QString downloads) override
    {
        // Kept so that a test can check which downloads folder the transfers suggested to the
        // user.
        offered = downloads;
        co_return destination;
    }
    std::optional<QString> capture;
    std::optional<SaveDestinationChoice> destination;
    QString offered;
};

// Every file under ROOT, relative, with its content.
QMap<QString, QByteArray> filesUnder(const QString& root)
{
    QMap<QString, QByteArray> files;
    // Hidden and system files are listed too, so a leftover temporary file with a dot name is
    // caught. Folders are not listed, and a root that does not exist gives an empty map, so a
    // check for leftovers holds whether or not the folder was ever made.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Relative keys let a test compare the whole tree with a literal map, for instance
        // "tree/one.txt" for ROOT/tree/one.txt.
        files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

// The transfers of a browser over our own WebDAV server on loopback, with
// every request the client makes recorded.
class WebDavBrowseTransfersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir.filePath("share");
        dir.write("share/b.txt", "remote b");
        dir.write("share/tree/one.txt", "1");
        dir.write("share/tree/deep/two.txt", "22");
        dir.write("share/tree/deep/three.txt", "333");
        // An empty remote folder. The failure tests send a local file of the same name, "Zeta",
        // which the server cannot store over it.
        QDir().mkpath(root + "/Zeta");
        server = std::make_unique<WebDavServer>(executors, hashCache);
        server->config().root = root;
        server->config().user = "user";
        server->config().password = "pass";
        // Port 0 lets the system pick a free port, so test runs side by side do not collide;
        // base() reads the real one from boundPort().
        server->config().port = 0;
        server->config().bindAddress = QHostAddress::LocalHost;
        // The server has to be started before the model is built, because base() puts the bound
        // port into the connection's URL.
        runTask(server->start());
        model = std::make_unique<WebDavBrowseModel>(
            WebDavBrowseModel::Deps{http, executors, platform, opener, browseDialogs, texts, temp.path()},
            WebDavConnection{"id", "", base(), "user", "pass"});
        // Records the method and the percent-encoded path, so "c d.txt" shows up as "PUT
        // /c%20d.txt" and the tests can compare whole strings.
        model->client().setRequestObserver([this](const QByteArray& method, const QUrl& url) {
            requests << method + " " + url.path(QUrl::FullyEncoded).toUtf8();
        });
        QObject::connect(model.get(), &WebDavBrowseModel::snack, model.get(),
                         [this](const QString& text) { snacks << text; });
        transfers = std::make_unique<WebDavBrowseTransfers>(WebDavBrowseTransfers::Deps{.model = *model,
                                                                                        .platform = platform,
                                                                                        .clipboard = clipboard,
                                                                                        .pages = pages,
                                                                                        .dialogs = dialogs,
                                                                                        .pastes = pastes,
                                                                                        .clock = clock,
                                                                                        .texts = texts,
                                                                                        .temp = temp.path()});
        // The first listing fills the rows that names() and select() work on. Its requests are
        // then dropped, so a test counts just the traffic it causes itself.
        runTask(model->load());
        requests.clear();
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp: the transfers use the model, and the model's client
        // talks to the server, so the server stops last.
        transfers.reset();
        model.reset();
        runTask(server->stop());
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server->boundPort()); }
    QStringList names() const
    {
        QStringList out;
        for (const auto& row : model->state().rows)
            out << row.name;
        return out;
    }
    // Each name has to be in the listing, since the optional index is dereferenced as it is. This
    // toggles, so naming a row that is already selected would unselect it.
    void select(const QStringList& names)
    {
        for (const QString& name : names)
            model->toggleSelect(*model->indexOf(name));
    }
    // The uploads in the order they were sent; the pattern is anchored, so the method is matched
    // and not some part of a path.
    QStringList puts() const { return requests.filter(QRegularExpression("^PUT ")); }
    // Asks WebDavDownloadFolder for the path under the same temp root the transfers were given, so
    // the tests need not spell out the folder's full name.
    QString uploadTemp() const { return WebDavDownloadFolder(temp.path(), "webdav_up").folder(); }

    test::TempDir dir;
    test::TempDir temp;
    // The hash cache gets a folder of its own, outside the share, so its files cannot turn up in a
    // listing; "local" plays the user's own disk.
    test::TempDir state;
    test::TempDir local;
    QString root;
    // Members are built in the order written here, so the executors must come before the hash
    // cache, which takes them in its initializer.
    Executors executors;
    FileHashCache hashCache{state.path(), executors};
    std::unique_ptr<WebDavServer> server;
    HttpClient http;
    test::RecordingPlatform platform;
    // Wraps the platform above, so text or URLs that a test sets on the platform are what a paste
    // finds.
    PlatformClipboardAccess clipboard{platform};
    TransferTestOpener opener;
    test::RecordingWebDavBrowseQuestions browseDialogs;
    TransferTestPages pages;
    TransferTestDialogs dialogs;
    ClipboardPasteQueue pastes;
    ManualClock clock;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    std::unique_ptr<WebDavBrowseModel> model;
    std::unique_ptr<WebDavBrowseTransfers> transfers;
    QStringList requests;
    QStringList snacks;
};

// --- names ---------------------------------------------------------------------------

TEST(WebDavBrowseTransfersNames, SafeNameNeverNamesAnotherFolder)
{
    // The rows fix the order of the steps. A lone tab gives "_" and not "file", so control
    // characters are replaced before blanks are trimmed, while plain spaces trim away to nothing
    // and fall back to "file". " .. " is trimmed first and then caught as "..", but "..." is an
    // ordinary name and stays.
    const std::pair<QString, QString> cases[] = {
        {"", "file"},
        {"   ", "file"},
        {"\t", "_"},
        {".", "_"},
        {"..", "_"},
        {" .. ", "_"},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"x\ny", "x_y"},
        {QString("bell") + QChar(7), "bell_"},
        {"  name.txt ", "name.txt"},
        {"...", "..."},
        {"Фото 1.jpg", "Фото 1.jpg"},
        // "invoice\u202Efdp.exe" would show as "invoiceexe.pdf".
        {"invoice\u202Efdp.exe", "invoice_fdp.exe"},
        {"\u2066a\u2069\u202A\u202B\u202C\u202D", "_a_____"},
    };
    // In the long path only the separators change: "../../etc/passwd" becomes ".._.._etc_passwd",
    // a single component that can no longer climb out of a folder.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(WebDavBrowseTransfers::safeName(name), expected) << name.toStdString();
}

// An empty variable counts as unset: HOME "" with USERPROFILE "/p" gives "/p/Downloads". When
// neither helps, the result is the temp folder itself, with no "Downloads" added.
TEST(WebDavBrowseTransfersNames, DownloadsFolderFromHomeElseUserProfileElseTemp)
{
    // The environment belongs to the whole process, so both values are kept here and put back at
    // the end for the tests that follow.
    const QByteArray home = qgetenv("HOME");
    const QByteArray profile = qgetenv("USERPROFILE");
    const struct {
        const char* home;
        const char* profile;
        QString expected;
    } cases[] = {
        {"/h", "/p", "/h/Downloads"},
        {"", "/p", "/p/Downloads"},
        {nullptr, "C:/Users/x", "C:/Users/x/Downloads"},
        {nullptr, nullptr, QDir::tempPath()},
        {"", "", QDir::tempPath()},
    };
    for (const auto& c : cases) {
        // A null pointer in a row removes the variable and "" sets it to an empty value, two
        // states the function has to treat alike.
        c.home ? qputenv("HOME", c.home) : qunsetenv("HOME");
        c.profile ? qputenv("USERPROFILE", c.profile) : qunsetenv("USERPROFILE");
        EXPECT_EQ(WebDavBrowseTransfers::downloadsDir(), c.expected) << c.home << " " << c.profile;
    }
    qputenv("HOME", home);
    // A null array means the variable was not set before, so it is removed again and not left
    // behind as an empty one.
    profile.isNull() ? qunsetenv("USERPROFILE") : qputenv("USERPROFILE", profile);
}

// --- paste ------------------------------------------------------------------------------

TEST_F(WebDavBrowseTransfersTest, PasteOfNothingOrOfFoldersOnlyUploadsNothing)
{
    local.write("folder/inside.txt", "x");
    const struct {
        const char* what;
        std::function<void()> fill;
        QString snack;
    } cases[] = {
        {"empty", [this] { platform.setClipboardText(QString()); }, texts.fbClipboardEmpty()},
        {"a copied folder", [this] { platform.setClipboardUrls({QUrl::fromLocalFile(local.filePath("folder"))}); },
         texts.wcSaveFailed()},
    };
    // The two cases share one fixture, so the messages and requests of the first are dropped
    // before the second. An empty clipboard and a clipboard with just a folder both count 0
    // uploads but get different messages.
    for (const auto& c : cases) {
        snacks.clear();
        requests.clear();
        c.fill();
        EXPECT_EQ(runTask(transfers->pasteFromClipboard()), 0) << c.what;
        EXPECT_EQ(snacks, QStringList{c.snack}) << c.what;
        // No request at all is allowed, which also rules out a reload when nothing went up.
        EXPECT_TRUE(requests.isEmpty()) << c.what << ": " << requests.join(", ").toStdString();
    }
}

// Text on the clipboard has no file of its own, so a temporary one is written, sent and removed.
// Copied files are sent from where they are and must survive.
TEST_F(WebDavBrowseTransfersTest, PastedTextAndFilesGoUpAndTheTemporaryFileGoes)
{
    platform.setClipboardText("a note");
    EXPECT_EQ(runTask(transfers->pasteFromClipboard()), 1);
    EXPECT_EQ(snacks, QStringList{texts.fbPasted(1)});
    ASSERT_EQ(puts().size(), 1);
    // The transfers choose the name of the pasted text, so it is read back from the request:
    // mid(5) cuts "PUT /", the last path section is taken and its percent codes are undone. "PUT
    // /a%20b.txt" would give "a b.txt".
    const QString uploaded = QUrl::fromPercentEncoding(puts().first().mid(5).section('/', -1).toUtf8());
    EXPECT_TRUE(uploaded.endsWith(".txt")) << uploaded.toStdString();
    EXPECT_EQ(dir.read("share/" + uploaded), "a note");
    EXPECT_TRUE(filesUnder(uploadTemp()).isEmpty()) << "the pasted text's temporary file is removed";
    EXPECT_TRUE(names().contains(uploaded)) << "listed again";

    // Copied files: the regular ones go up under their names, the folder is
    // skipped.
    snacks.clear();
    requests.clear();
    local.write("c d.txt", "cd");
    local.write("folder/x", "x");
    // One regular file and one folder are on the clipboard; the expected result is 1, so the
    // skipped folder is not counted and does not turn the paste into a failure.
    platform.setClipboardUrls(
        {QUrl::fromLocalFile(local.filePath("c d.txt")), QUrl::fromLocalFile(local.filePath("folder"))});
    EXPECT_EQ(runTask(transfers->pasteFromClipboard()), 1);
    // The space travels as %20, and the server stores the file under the decoded name.
    EXPECT_EQ(puts(), QStringList{"PUT /c%20d.txt"});
    EXPECT_EQ(dir.read("share/c d.txt"), "cd");
    EXPECT_TRUE(QFile::exists(local.filePath("c d.txt"))) << "a copied file stays where it was";
}

// --- uploads ------------------------------------------------------------------------------

TEST_F(WebDavBrowseTransfersTest, ASecondUploadOfANameIsOnePutAndTheServerReplaces)
{
    // The share already holds b.txt with "remote b", so even the first upload lands on a taken
    // name and still goes to that same path, not to a numbered one.
    local.write("b.txt", "first");
    platform.pickedFiles = {local.filePath("b.txt")};
    runTask(transfers->uploadFiles());
    // The scripted pick stays set, so the second upload takes the same path and must read the new
    // content from disk.
    local.write("b.txt", "second");
    runTask(transfers->uploadFiles());
    EXPECT_EQ(puts(), (QStringList{"PUT /b.txt", "PUT /b.txt"})) << requests.join(", ").toStdString();
    EXPECT_EQ(requests.filter("PROPFIND").size(), 2) << "one reload after each";
    EXPECT_EQ(dir.read("share/b.txt"), "second");
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(", ").toStdString();
}

// Covers each way of backing out: no picked file, no photo, no URL, no note, no recording and a
// dismissed sheet. None may cause a request, not even a reload, or show a message.
TEST_F(WebDavBrowseTransfersTest, CancelledPagesDoNothing)
{
    // The pages' answers are still at their defaults here, so the four capture calls below get an
    // empty list or no value.
    platform.pickedFiles.clear();
    runTask(transfers->uploadFiles());
    runTask(transfers->takePhotos());
    runTask(transfers->createUrlLink());
    runTask(transfers->createTextNote());
    runTask(transfers->recordVoice());
    dialogs.capture.reset();
    runTask(transfers->showCaptureSheet());
    EXPECT_TRUE(requests.isEmpty()) << requests.join(", ").toStdString();
    EXPECT_TRUE(snacks.isEmpty());
}

// The photo and the recording reach the transfers as finished files, which have to be deleted
// after the upload. The note and the link arrive as plain values, so what is written for them must
// be gone from the upload folder as well.
TEST_F(WebDavBrowseTransfersTest, CaptureRowsUploadAndRemoveTheirTemporaryFiles)
{
    const QString photo = local.write("cam/IMG_1.jpg", "jpeg");
    const QString voice = local.write("rec/voice 1.m4a", "m4a");
    pages.photos = {photo};
    pages.voice = voice;
    pages.note = TextNote{"plan.md", "# plan"};
    pages.url = "example.org/page";
    // These strings are the answers of the capture dialog, and showCaptureSheet picks the action
    // from them, so they have to match the keys it knows.
    for (const char* row : {"photo", "voice", "textnote", "urllink"}) {
        dialogs.capture = QString(row);
        runTask(transfers->showCaptureSheet());
    }
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_FALSE(QFile::exists(voice));
    EXPECT_TRUE(filesUnder(uploadTemp()).isEmpty()) << filesUnder(uploadTemp()).keys().join(", ").toStdString();
    EXPECT_EQ(dir.read("share/IMG_1.jpg"), "jpeg");
    EXPECT_EQ(dir.read("share/voice 1.m4a"), "m4a");
    EXPECT_EQ(dir.read("share/plan.md"), "# plan");
    // The name of the link file is not fixed by this test, so it is found by its extension, and
    // there must be exactly one.
    const QStringList links = QDir(root).entryList({"*.url"});
    ASSERT_EQ(links.size(), 1);
    EXPECT_TRUE(dir.read("share/" + links.first()).contains("URL=https://example.org/page"));
    // One PUT for each of the four rows, so nothing was sent twice.
    EXPECT_EQ(puts().size(), 4);
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(", ").toStdString();
}

// The transfers do not create the folder themselves: they emit newFolderRequested once and send
// nothing, and whoever listens asks for the name.
TEST_F(WebDavBrowseTransfersTest, TheNewFolderRowIsLeftToTheBrowsersPrompt)
{
    int asked = 0;
    QObject::connect(transfers.get(), &WebDavBrowseTransfers::newFolderRequested, transfers.get(),
                     [&asked] { ++asked; });
    dialogs.capture = QString("newfolder");
    runTask(transfers->showCaptureSheet());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(requests.isEmpty());
}

// A refused PUT must show the reason the client gives, not the general save message, and must not
// reload, since nothing changed on the server.
TEST_F(WebDavBrowseTransfersTest, AFailedUploadShowsTheClientsMessage)
{
    // A file onto the name of a folder: the server refuses the PUT.
    const QString zeta = local.write("Zeta", "file");
    pages.voice = local.write("Zeta.m4a", "v");
    platform.pickedFiles = {zeta};
    runTask(transfers->uploadFiles());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_NE(snacks.first(), texts.wcSaveFailed()) << "the client's own text";
    EXPECT_EQ(requests.filter("PROPFIND").size(), 0) << "no reload after a failure";
}

// --- drop ---------------------------------------------------------------------------------

TEST_F(WebDavBrowseTransfersTest, DropUploadsFilesSkipsFoldersAndTellsOfAFailure)
{
    const QString good = local.write("drop/good.txt", "g");
    const QString bad = local.write("drop/Zeta", "clashes with the remote folder");
    QDir().mkpath(local.filePath("drop/folder"));
    // Uploading stops at the first failure. In the last row good.txt goes up, Zeta is refused and
    // the third path is never sent, so two PUTs are expected, not three.
    const struct {
        const char* what;
        QStringList paths;
        QStringList puts;
        bool failureText;
        bool reloads;
    } cases[] = {
        {"only folders", {local.filePath("drop/folder")}, {}, false, false},
        {"a file and a folder", {good, local.filePath("drop/folder")}, {"PUT /good.txt"}, false, true},
        {"the first file fails", {bad, good}, {"PUT /Zeta"}, true, false},
        {"fails after one went up", {good, bad, good}, {"PUT /good.txt", "PUT /Zeta"}, true, true},
    };
    for (const auto& c : cases) {
        requests.clear();
        snacks.clear();
        runTask(transfers->onDropFiles(c.paths));
        EXPECT_EQ(puts(), c.puts) << c.what;
        // The list is reloaded as soon as one file went up, even if a later one failed, because
        // the listing is then out of date.
        EXPECT_EQ(!requests.filter("PROPFIND").isEmpty(), c.reloads) << c.what;
        if (!c.failureText) {
            EXPECT_TRUE(snacks.isEmpty()) << c.what;
        } else if (c.reloads) {
            // After a partial success the general failure text is shown; when the very first file
            // fails, the client's own message is shown instead.
            EXPECT_EQ(snacks, QStringList{texts.fbOpFailed()}) << c.what;
        } else {
            ASSERT_EQ(snacks.size(), 1) << c.what;
            EXPECT_NE(snacks.first(), texts.fbOpFailed()) << c.what << ": the client's message";
        }
    }
}

// Enters through the model, as the screen's drop and key handling would, to show that its requests
// are wired to the transfers.
TEST_F(WebDavBrowseTransfersTest, ModelRequestsReachTheTransfers)
{
    const QString good = local.write("m.txt", "m");
    model->onDropFiles({good});
    // onDropFiles gives no task to wait for, so the event loop is run until the work is seen to be
    // done. running() is also 0 before the upload starts, so the new row is needed as the second
    // condition.
    ASSERT_TRUE(QTest::qWaitFor([this] { return transfers->running() == 0 && names().contains("m.txt"); }, 20000));
    // With an empty clipboard the paste ends in a known message and no upload, which is enough to
    // prove that the key reached it.
    platform.setClipboardText(QString());
    EXPECT_TRUE(model->onKey(WebDavBrowseModel::Key::V, true, false));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !snacks.isEmpty(); }, 20000));
    EXPECT_EQ(snacks.last(), texts.fbClipboardEmpty());
}

// --- save -----------------------------------------------------------------------------------

TEST_F(WebDavBrowseTransfersTest, SavesATreeIntoDownloadsOfHome)
{
    // Points HOME at a scratch folder, so the downloads folder becomes local/Downloads and the
    // real one is not touched. It is put back right after the save, before the checks.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", local.path().toUtf8());
    // A file already sits under the name to be saved, to show that a save replaces it instead of
    // adding "b (2).txt".
    local.write("Downloads/b.txt", "old local b");
    select({"tree", "b.txt"});
    dialogs.destination = SaveDestinationChoice::downloads;
    runTask(transfers->saveSelected());
    qputenv("HOME", home);
    EXPECT_EQ(dialogs.offered, local.path() + "/Downloads");
    // Four is b.txt plus the three files below "tree"; the folders "tree" and "deep" do not count.
    EXPECT_EQ(snacks, QStringList{texts.wcSavedN(4)}) << "files only are counted";
    // The whole tree is compared, so a forgotten temporary file would fail the test as much as a
    // wrong content would.
    const QMap<QString, QByteArray> expected{
        {"b.txt", "remote b"}, {"tree/one.txt", "1"}, {"tree/deep/two.txt", "22"}, {"tree/deep/three.txt", "333"}};
    EXPECT_EQ(filesUnder(local.filePath("Downloads")), expected) << "the local b.txt is replaced, nothing else is left";
    EXPECT_TRUE(model->state().selected.isEmpty());
    EXPECT_FALSE(model->state().busy);
}

// Remote names that meet once made local (a control character made "_", a
// direction override dropped) must not be written into one file: each gets
// a free name, and the count says what was written. A second save of the
// same items replaces the files of the first one.
TEST_F(WebDavBrowseTransfersTest, ItemsWhoseLocalNamesMeetEachGetTheirOwnFile)
{
    // Inside "dup" the tab and the override each become "_", so all three names turn into a_b.txt
    // and are saved as "a_b.txt", "a_b (2).txt" and "a_b (3).txt". At the top level the listing
    // has already dropped the override, so two rows are called ab.txt and become "ab.txt" and "ab
    // (2).txt".
    dir.write("share/dup/a_b.txt", "plain");
    dir.write(QStringLiteral("share/dup/a\tb.txt"), "tab");
    dir.write(QStringLiteral("share/dup/a\u202Eb.txt"), "override");
    dir.write(QStringLiteral("share/a\u202Eb.txt"), "top override");
    dir.write("share/ab.txt", "top plain");
    runTask(model->load());
    EXPECT_EQ(names().filter(QRegularExpression("^ab\\.txt$")).size(), 2) << "the override is not shown";
    const QString dest = local.filePath("dest");
    dialogs.destination = SaveDestinationChoice::otherFolder;
    // The second round saves into the same folder and must still end with five files, not ten. The
    // first save cleared the selection, so toggling the same rows selects them again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        snacks.clear();
        platform.pickedFolder = dest;
        for (int i = 0; i < model->state().rows.size(); ++i) {
            // Two rows show the same name, so they are told apart by href, where U+202E stays
            // visible as %E2%80%AE.
            const QString href = model->state().rows.at(i).href;
            if (href.endsWith("/dup/") || href.endsWith("/ab.txt") || href.endsWith("/a%E2%80%AEb.txt"))
                model->toggleSelect(i);
        }
        ASSERT_EQ(model->state().selected.size(), 3);
        runTask(transfers->saveSelected());
        // Three files from "dup" and the two at the top level.
        EXPECT_EQ(snacks, QStringList{texts.wcSavedN(5)});
        const QMap<QString, QByteArray> files = filesUnder(dest);
        EXPECT_EQ(files.size(), 5) << files.keys().join(", ").toStdString();
        QStringList contents;
        for (const QByteArray& body : files)
            contents << QString::fromUtf8(body);
        // Sorted, because the test does not fix which content gets which number, just that none of
        // the five is lost.
        contents.sort();
        EXPECT_EQ(contents, (QStringList{"override", "plain", "tab", "top override", "top plain"}));
        EXPECT_TRUE(files.contains("ab.txt") && files.contains("ab (2).txt"));
        EXPECT_TRUE(files.contains("dup/a_b.txt") && files.contains("dup/a_b (2).txt") &&
                    files.contains("dup/a_b (3).txt"));
    }
}

// The selection is made once, before the loop, so the later cases also rely on the earlier ones
// having kept it.
TEST_F(WebDavBrowseTransfersTest, DismissedOrRefusedDestinationSavesNothingAndKeepsTheSelection)
{
    select({"b.txt"});
    const struct {
        const char* what;
        std::optional<SaveDestinationChoice> choice;
        QString picked;
        QStringList snacks;
    } cases[] = {
        {"dismissed", std::nullopt, "", {}},
        {"picker cancelled", SaveDestinationChoice::otherFolder, "", {}},
        {"cloud folder", SaveDestinationChoice::otherFolder, "content://x/y", {texts.wcDestNotDirect()}},
    };
    for (const auto& c : cases) {
        snacks.clear();
        dialogs.destination = c.choice;
        platform.pickedFolder = c.picked;
        runTask(transfers->saveSelected());
        EXPECT_EQ(snacks, c.snacks) << c.what;
        // The requests are not cleared between the cases, so this holds for all the cases so far.
        EXPECT_TRUE(requests.isEmpty()) << c.what;
        EXPECT_EQ(model->state().selected.size(), 1) << c.what;
    }
}

// The existing file must stay whole until the new content has arrived, so a failed download may
// neither truncate it nor leave its own partial file next to it.
TEST_F(WebDavBrowseTransfersTest, AFailedDownloadLeavesTheLocalFileAsItWas)
{
    const QString dest = local.filePath("dest");
    local.write("dest/b.txt", "precious");
    select({"b.txt"});
    // Deleted behind the model's back: the row is still listed and selected, but the download
    // fails.
    QFile::remove(root + "/b.txt");
    dialogs.destination = SaveDestinationChoice::otherFolder;
    platform.pickedFolder = dest;
    runTask(transfers->saveSelected());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_NE(snacks.first(), texts.wcSavedN(0));
    EXPECT_EQ(filesUnder(dest), (QMap<QString, QByteArray>{{"b.txt", "precious"}}))
        << "no temporary file is left either";
    EXPECT_EQ(model->state().selected.size(), 1) << "the selection stays for another try";
    EXPECT_FALSE(model->state().busy);
}

// Entries are built by hand with names a normal listing would not hold, and given straight to
// saveEntryTo. Their hrefs are real, so the downloads work and the local path alone decides the
// outcome.
TEST_F(WebDavBrowseTransfersTest, ASaveNeverWritesOutsideTheChosenFolder)
{
    const QString dest = local.filePath("dest");
    const QString outside = local.filePath("outside");
    QDir().mkpath(dest);
    local.write("outside/target", "untouched");
    const QString file = base() + "b.txt";
    const QString folder = base() + "tree/";
    // "written" is the path expected below the chosen folder: a folder named "../.." becomes
    // ".._..", with one.txt inside it. A link in the way of a file is replaced by a regular file;
    // a link in the way of a folder makes the save fail.
    const struct {
        const char* what;
        WebDavEntry entry;
        QString link;
        QString written;
        bool fails;
    } cases[] = {
        {"a file named ..", WebDavEntry{"..", file}, "", "_", false},
        {"a file named ../outside/target", WebDavEntry{"../outside/target", file}, "", ".._outside_target", false},
        {"a folder named ../..", WebDavEntry{"../..", folder, true}, "", ".._../one.txt", false},
        {"a file over a link", WebDavEntry{"link.txt", file}, "link.txt", "link.txt", false},
        {"a folder over a link", WebDavEntry{"tree", folder, true}, "tree", "", true},
    };
    for (const auto& c : cases) {
        // Both links point at outside/target, so writing through one of them would change the file
        // that must stay untouched.
        if (!c.link.isEmpty())
            ASSERT_TRUE(QFile::link(outside + "/target", dest + "/" + c.link)) << c.what;
        bool failed = false;
        // saveEntryTo reports a failure by throwing, unlike saveSelected, which turns it into a
        // message.
        try {
            runTask(transfers->saveEntryTo(c.entry, dest));
        } catch (const std::exception&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.what;
        EXPECT_EQ(filesUnder(outside), (QMap<QString, QByteArray>{{"target", "untouched"}})) << c.what;
        // Looks next to the chosen folder as well: a name that climbed one level up would add a
        // third entry here.
        EXPECT_EQ(QDir(local.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  (QStringList{"dest", "outside"}))
            << c.what;
        if (!c.written.isEmpty()) {
            const QFileInfo info(dest + "/" + c.written);
            // isFile() follows links and is true for a link to a file, so isSymLink() is needed to
            // prove that the link itself was replaced.
            EXPECT_TRUE(info.isFile() && !info.isSymLink()) << c.what;
        }
    }
    EXPECT_FALSE(QFile::exists(local.filePath("outside/target.part")));
}

// --- share ------------------------------------------------------------------------------------

TEST_F(WebDavBrowseTransfersTest, ShareTakesTheSelectedFilesOnly)
{
    QStringList shared;
    QObject::connect(transfers.get(), &WebDavBrowseTransfers::shared, transfers.get(),
                     [&shared](const QStringList& files) { shared = files; });
    // With folders alone selected, sharing is off, and calling it anyway must neither send a
    // request nor emit the signal.
    select({"tree", "Zeta"});
    EXPECT_FALSE(model->state().canShare) << "only folders selected";
    runTask(transfers->shareSelected());
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(shared.isEmpty());

    // Adds to the two folders that are still selected, so the share has to pick the one file out
    // of a mixed selection.
    select({"b.txt"});
    EXPECT_TRUE(model->state().canShare);
    runTask(transfers->shareSelected());
    ASSERT_EQ(shared, QStringList{transfers->shareFolder() + "/b.txt"});
    EXPECT_TRUE(transfers->shareFolder().endsWith("/webdav_share"));
    EXPECT_TRUE(transfers->shareFolder().startsWith(temp.path() + "/orbvane-"));
    // The folder above the share folder must not be readable by the group or by others, since a
    // temp location can be common to several users of the machine.
    EXPECT_EQ(QFileInfo(QFileInfo(transfers->shareFolder()).absolutePath()).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther),
              0);
    QFile copy(shared.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "remote b");
    EXPECT_EQ(platform.callsOf("revealInFileManager").size(), 1);
    EXPECT_TRUE(model->state().selected.isEmpty());
    // A single GET: the selected folders are not walked, and sharing changes nothing remote, so
    // there is no reload.
    EXPECT_EQ(requests, QStringList{"GET /b.txt"});
}

// The listed file is gone from the server, so its download fails. The signal and the file manager
// must both stay out of it, and the selection is kept for another try.
TEST_F(WebDavBrowseTransfersTest, AFailedShareSharesNothingAndKeepsTheSelection)
{
    bool sharedAny = false;
    QObject::connect(transfers.get(), &WebDavBrowseTransfers::shared, transfers.get(),
                     [&sharedAny] { sharedAny = true; });
    select({"b.txt"});
    QFile::remove(root + "/b.txt");
    runTask(transfers->shareSelected());
    EXPECT_FALSE(sharedAny);
    EXPECT_EQ(snacks.size(), 1);
    EXPECT_TRUE(platform.callsOf("revealInFileManager").isEmpty());
    EXPECT_EQ(model->state().selected.size(), 1);
    EXPECT_FALSE(model->state().busy);
}

// --- a server that sends more, or less, than it listed -----------------------------------

// A browser over a server that lists "endless.bin" as 4 bytes and then
// serves it as the case says: saving, sharing and opening it must end with
// the size it listed or a deadline, leave no part file and say what failed.
class WebDavBrowseHostileDownloadTest : public ::testing::Test {
protected:
    // Endless sends no length and keeps writing, AnnouncesMore declares 16 MiB up front, and
    // Stalls declares the listed 4 bytes but sends two and then goes quiet.
    enum class Serving { Endless, AnnouncesMore, Stalls };

    void SetUp() override
    {
        // The first response element is the folder itself, the second the file with its length of
        // 4, the size that the downloads are held to.
        server.on("PROPFIND", "/",
                  test::FakeHttpReply{
                      .status = 207,
                      .headers = {{"Content-Type", "application/xml"}},
                      .body = R"(<?xml version="1.0"?><D:multistatus xmlns:D="DAV:">)"
                              R"(<D:response><D:href>/</D:href><D:propstat><D:prop><D:resourcetype>)"
                              R"(<D:collection/></D:resourcetype></D:prop></D:propstat></D:response>)"
                              R"(<D:response><D:href>/endless.bin</D:href><D:propstat><D:prop><D:resourcetype/>)"
                              R"(<D:getcontentlength>4</D:getcontentlength></D:prop></D:propstat></D:response>)"
                              R"(</D:multistatus>)",
                  });
        server.on("GET", "/endless.bin", [this](HttpRequest&, HttpResponse& response) -> QCoro::Task<void> {
            // Bounded so that a client that never stops still ends the test.
            constexpr qint64 kEnough = 16LL * 1024 * 1024;
            const QByteArray piece(64 * 1024, 'z');
            try {
                if (serving == Serving::AnnouncesMore)
                    response.setContentLength(kEnough);
                if (serving == Serving::Stalls) {
                    // The declared length agrees with the listing, so no size check can catch this
                    // case and just the time limit ends it.
                    response.setContentLength(4);
                    co_await response.write("zz");
                    // Far longer than the 300 ms limit set below, so the client gives up well
                    // before the handler returns.
                    co_await QCoro::sleepFor(std::chrono::seconds(5));
                    co_return;
                }
                // Runs for at most 256 pieces of 64 KiB, and ends sooner when a write throws
                // because the client has closed the connection.
                while (sent < kEnough) {
                    co_await response.write(piece);
                    sent += piece.size();
                }
            } catch (const HttpConnectionClosed&) {
                clientLeft = true;
            }
        });
        model = std::make_unique<WebDavBrowseModel>(
            WebDavBrowseModel::Deps{http, executors, platform, opener, browseDialogs, texts, temp.path()},
            WebDavConnection{"id", "", server.url("/").toString(), "user", "pass"});
        // Shortens the download deadline so that the stalled case ends quickly; it is set before
        // any download starts.
        model->client().setTimeLimits(WebDavTimeLimits{.downloadBase = std::chrono::milliseconds(300)});
        QObject::connect(model.get(), &WebDavBrowseModel::snack, model.get(),
                         [this](const QString& text) { snacks << text; });
        transfers = std::make_unique<WebDavBrowseTransfers>(WebDavBrowseTransfers::Deps{.model = *model,
                                                                                        .platform = platform,
                                                                                        .clipboard = clipboard,
                                                                                        .pages = pages,
                                                                                        .dialogs = dialogs,
                                                                                        .pastes = pastes,
                                                                                        .clock = clock,
                                                                                        .texts = texts,
                                                                                        .temp = temp.path(),
                                                                                        .imageFormat = {},
                                                                                        .textFormat = {},
                                                                                        .buildArchive = {}});
        runTask(model->load());
    }

    // Gives a default entry when the listing is empty, which is why the test asserts the size
    // before it uses the entry.
    WebDavEntry listed() const { return model->entries().value(0); }
    void selectIt() { model->toggleSelect(*model->indexOf("endless.bin")); }

    // There is no TearDown: members are destroyed in the reverse of this order, so the transfers
    // go before the model, and both before the HTTP client and the server.
    test::FakeHttpServer server;
    test::TempDir temp;
    test::TempDir local;
    Executors executors;
    HttpClient http;
    test::RecordingPlatform platform;
    PlatformClipboardAccess clipboard{platform};
    TransferTestOpener opener;
    test::RecordingWebDavBrowseQuestions browseDialogs;
    TransferTestPages pages;
    TransferTestDialogs dialogs;
    ClipboardPasteQueue pastes;
    ManualClock clock;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    std::unique_ptr<WebDavBrowseModel> model;
    std::unique_ptr<WebDavBrowseTransfers> transfers;
    Serving serving = Serving::Endless;
    qint64 sent = 0;
    bool clientLeft = false;
    QStringList snacks;
};

// Runs three ways of serving against three actions, nine combinations, and asks the same of each:
// one message, no file left, nothing opened and the model no longer busy.
TEST_F(WebDavBrowseHostileDownloadTest, SaveShareAndOpenEndAtTheListedSizeAndLeaveNoPartFile)
{
    ASSERT_EQ(listed().size, std::optional<qint64>(4));
    const struct {
        const char* what;
        Serving serving;
    } servings[] = {
        {"a body sent without end", Serving::Endless},
        {"a body announced larger than listed", Serving::AnnouncesMore},
        {"a body that stops sending", Serving::Stalls},
    };
    for (const auto& s : servings) {
        serving = s.serving;
        // A folder for each way of serving, "dest-0" to "dest-2", so files from one cannot hide in
        // the check of another.
        const QString dest = local.filePath(QStringLiteral("dest-%1").arg(int(s.serving)));
        QDir().mkpath(dest);
        const struct {
            const char* action;
            std::function<void()> run;
        } actions[] = {
            {"save",
             [&] {
                 selectIt();
                 dialogs.destination = SaveDestinationChoice::otherFolder;
                 platform.pickedFolder = dest;
                 runTask(transfers->saveSelected());
             }},
            {"share",
             [&] {
                 selectIt();
                 runTask(transfers->shareSelected());
             }},
            {"open in the system app", [&] { runTask(model->downloadAndOpen(listed())); }},
        };
        for (const auto& a : actions) {
            snacks.clear();
            sent = 0;
            a.run();
            // A failed save or share keeps its selection, and selectIt() toggles, so without this
            // the next action would unselect the file and have nothing to do.
            model->clearSelection();
            ASSERT_EQ(snacks.size(), 1) << s.what << ", " << a.action;
            EXPECT_NE(snacks.first(), texts.wcSavedN(1)) << s.what << ", " << a.action;
            // The messages about a wrong size must name the file; the stalled case ends on the
            // deadline, and its text is not held to that.
            if (s.serving != Serving::Stalls)
                EXPECT_TRUE(snacks.first().contains("endless.bin"))
                    << s.what << ", " << a.action << ": " << snacks.first().toStdString();
            // Half of the 16 MiB the handler would send. The bound is loose because data already
            // handed to the connection counts as sent, even if the client stopped reading at the
            // fifth byte.
            EXPECT_LT(sent, 8LL * 1024 * 1024) << s.what << ", " << a.action;
            EXPECT_TRUE(filesUnder(dest).isEmpty()) << s.what << ", " << a.action;
            // The temp root is checked as a whole, which covers the files of the share and of the
            // open action, neither of which writes to "dest".
            EXPECT_TRUE(filesUnder(temp.path()).isEmpty()) << s.what << ", " << a.action;
            EXPECT_TRUE(platform.callsOf("openUrl").isEmpty()) << s.what << ", " << a.action;
            EXPECT_TRUE(platform.callsOf("revealInFileManager").isEmpty()) << s.what << ", " << a.action;
            EXPECT_FALSE(model->state().busy) << s.what << ", " << a.action;
        }
    }
}

// --- the screen --------------------------------------------------------------------------

TEST(WebDavBrowseTransfersScreen, PlusSheetOffersTheSevenRowsAndUploadsAPickedFile)
{
    test::TempDir served;
    test::TempDir state;
    test::TempDir local;
    Executors executors;
    FileHashCache hashCache{state.path(), executors};
    WebDavServer server(executors, hashCache);
    server.config().root = served.path();
    server.config().user = "u";
    server.config().password = "p";
    server.config().port = 0;
    server.config().bindAddress = QHostAddress::LocalHost;
    runTask(server.start());

    test::ScreenStage stage;
    stage.open("/webdav-client", {400, 800});
    const ScreenContext& context = stage.view().shell()->screenContext();
    auto* browser = new WebDavBrowseScreen(
        context, WebDavConnection{{}, {}, QStringLiteral("http://127.0.0.1:%1/").arg(server.boundPort()), "u", "p"});
    context.pages.push(browser);
    // The screen loads its listing by itself, with no task to wait for here, so the event loop
    // runs until loading ends.
    ASSERT_TRUE(QTest::qWaitFor([browser] { return !browser->model().state().loading; }, 20000));
    ASSERT_TRUE(browser->open("capture-sheet"));
    stage.settle();
    const AppLocalizations& texts = context.texts;
    // The first strings are object names, by which findChild looks the rows up; renaming a tile
    // breaks this test even if its title stays the same.
    const std::pair<const char*, QString> rows[] = {
        {"capture-newfolder", texts.fbNewFolder()},   {"capture-file", texts.wcUploadFile()},
        {"capture-paste", texts.fbPaste()},           {"capture-photo", texts.takePhoto()},
        {"capture-urllink", texts.wcCreateUrlLink()}, {"capture-textnote", texts.fbTextNote()},
        {"capture-voice", texts.wcVoiceRecord()},
    };
    // The tiles are searched from the window, not from the browser page, so the test does not
    // depend on where in the widget tree the sheet hangs.
    QWidget* window = stage.view().window();
    for (const auto& [name, title] : rows) {
        auto* tile = window->findChild<ListTile*>(name);
        ASSERT_NE(tile, nullptr) << name;
        EXPECT_EQ(tile->title(), title) << name;
        // The accessible name has to match the visible title, so that a screen reader announces
        // what is shown.
        EXPECT_EQ(tile->accessibleName(), title) << name;
    }
    stage.grab("webdav_browse_capture_sheet");

    // The pick has to be scripted before the click, because the click is what starts the file
    // picker.
    stage.platform().pickedFiles = {local.write("picked.txt", "picked")};
    emit window->findChild<ListTile*>("capture-file")->clicked();
    ASSERT_TRUE(QTest::qWaitFor([&served] { return QFile::exists(served.filePath("picked.txt")); }, 20000));
    EXPECT_EQ(served.read("picked.txt"), "picked");
    // A file on the server's disk is not yet the end: the browser still reloads its list. Waiting
    // for the new row and for loading to finish keeps the server from being stopped in the middle
    // of that.
    ASSERT_TRUE(QTest::qWaitFor(
        [browser] { return browser->model().indexOf("picked.txt").has_value() && !browser->model().state().loading; },
        20000));
    runTask(server.stop());
}

} // namespace
} // namespace orbvane
