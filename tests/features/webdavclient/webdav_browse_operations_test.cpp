/*
 * Runs the browser's move, delete, new-folder and size operations end to end, mostly against a
 * WebDavServer that serves a temporary folder. A test puts the user's answers into the recording
 * dialogs, runs the operation's coroutine to its end with runTask, and then compares the messages
 * shown, the requests sent and the files on disk. The fixture's restart() gives each table case a
 * fresh tree, server and model, and open() forgets the requests of the first listing, so request
 * counts cover the operation under test alone. The two tests at the end use a scripted fake server
 * instead, for error statuses and for a reply slow enough to outlive the browser.
 */
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/net/http_client.h"
#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_server.h"
#include "features/webdavclient/remote_size_model.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_operations.h"
#include "features/widgets/file_name_text.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_webdav_browse_questions.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"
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

// Fills the opener dependency without showing anything. The two coroutines finish at once, so a
// caller awaiting them goes straight on.
class SilentOpener : public RemoteFileOpener {
public:
    void openGallery(QList<RemoteGalleryItem>, int, QMap<QString, QString>, DeleteItem) override {}
    QCoro::Task<void> openPdf(QString, QString) override { co_return; }
    QCoro::Task<void> openAudio(QString, QString) override { co_return; }
};

// A failed ASSERT leaves only the function it stands in, and needs that function to return void;
// the caller carries on. The parent folders come first because QFile does not create them, and the
// file is flushed and closed when it goes out of scope, so the server reads the full content.
void writeTreeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// One request as the client's observer reported it. The url is kept fully percent-encoded, so a
// test compares the form that was sent, such as "a%20b/" for a folder named "a b".
struct SentRequest {
    QByteArray method;
    QString url;
};

// The browser's operations against our own WebDAV server on loopback, over
// a small tree: a.txt and b.txt at the root, sub/ holding its own a.txt and
// inner/, an empty folder, and tree/ with a file at two depths.
class WebDavBrowseOperationsTest : public ::testing::Test {
protected:
    // Brings up the server but no model: a test has to call open() or restart() before it touches
    // the model.
    void SetUp() override { start(false); }
    void TearDown() override { stop(); }

    void start(bool readOnly)
    {
        root = dir.filePath("share");
        // The temporary folder stays the same across restarts, so files moved or created by the
        // previous case have to go before the tree is written again.
        QDir(root).removeRecursively();
        writeTreeFile(root + "/a.txt", "aaaa");
        writeTreeFile(root + "/b.txt", "bbbbbb");
        writeTreeFile(root + "/sub/a.txt", "other");
        QDir().mkpath(root + "/sub/inner");
        QDir().mkpath(root + "/empty");
        // The sizes matter to later checks: tree/ holds 10 + 2000 = 2010 bytes in two files, shown
        // as "2.0 KB". sub/a.txt has five bytes against four in the root's a.txt, so an overwrite
        // would show in its size.
        writeTreeFile(root + "/tree/x.bin", QByteArray(10, 'x'));
        writeTreeFile(root + "/tree/deep/y.bin", QByteArray(2000, 'y'));
        server = std::make_unique<WebDavServer>(executors, hashCache);
        server->config().root = root;
        server->config().user = "user";
        server->config().password = "pass";
        // Port 0 lets the system pick a free port. The number is known only once the server has
        // started, which is why base() asks for boundPort() instead of reading the config.
        server->config().port = 0;
        server->config().readOnly = readOnly;
        server->config().bindAddress = QHostAddress::LocalHost;
        runTask(server->start());
    }
    void stop()
    {
        // The model goes before the server it talks to, and the server's asynchronous stop is run
        // to its end before the object is destroyed.
        model.reset();
        if (server)
            runTask(server->stop());
        server.reset();
    }
    // A fresh tree and a fresh browser, for each case of a table.
    WebDavBrowseModel& restart(bool readOnly = false)
    {
        // Stopping first keeps start() from wiping the share under a running server. The reference
        // returned here dangles after the next restart(), which destroys that model.
        stop();
        start(readOnly);
        return open();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server->boundPort()); }

    WebDavBrowseModel& open()
    {
        // A new recorder drops the scripted answers and recorded questions of the previous case,
        // so a test sets its answers after this call, not before.
        dialogs = test::RecordingWebDavBrowseQuestions();
        model = std::make_unique<WebDavBrowseModel>(
            WebDavBrowseModel::Deps{http, executors, platform, opener, dialogs, texts, temp.path()},
            WebDavConnection{"id", "", base(), "user", "pass"});
        // Cleared before the first load, unlike the request list, which is cleared after it. A
        // message shown by the load itself therefore stays and makes a test that expects none
        // fail.
        snacks.clear();
        QObject::connect(model.get(), &WebDavBrowseModel::snack, [this](const QString& text) { snacks << text; });
        model->client().setRequestObserver([this](const QByteArray& method, const QUrl& url) {
            sent.append({method, url.toString(QUrl::FullyEncoded)});
        });
        runTask(model->load());
        sent.clear();
        return *model;
    }
    // Returns a copy, which stays usable after the folder is listed again. The lookup is
    // dereferenced unchecked, so the name has to be in the current listing.
    WebDavEntry entry(const QString& name) const { return model->entries().at(*model->indexOf(name)); }
    QStringList names() const
    {
        QStringList out;
        for (const WebDavEntry& e : model->entries())
            out << e.name;
        return out;
    }
    QStringList sentOf(const QByteArray& method) const
    {
        QStringList out;
        for (const SentRequest& s : sent) {
            if (s.method == method)
                out << s.url;
        }
        return out;
    }

    test::TempDir dir;
    test::TempDir temp;
    test::TempDir state;
    QString root;
    Executors executors;
    // Members are built in this order and destroyed in reverse: the cache needs the state folder
    // and executors above it, and the server and model below are gone before what they were given.
    FileHashCache hashCache{state.path(), executors};
    std::unique_ptr<WebDavServer> server;
    HttpClient http;
    test::RecordingPlatform platform;
    SilentOpener opener;
    test::RecordingWebDavBrowseQuestions dialogs;
    AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    std::unique_ptr<WebDavBrowseModel> model;
    QStringList snacks;
    QList<SentRequest> sent;
};

// --- move ------------------------------------------------------------------------------

TEST_F(WebDavBrowseOperationsTest, MoveOutcomes)
{
    // A pick is a path below the connection's root, with a slash at both ends, and no value means
    // the picker was cancelled. The moves field counts requests, not successes: the name clash
    // still sends one MOVE because the server refuses it, while the cases decided beforehand send
    // none.
    struct Case {
        const char* what;
        QString name;
        std::optional<QString> pick;
        QStringList snacks;
        int moves;
        // Where the entry is afterwards, under the served folder.
        QString lands;
    };
    const QList<Case> cases{
        {"onto an existing name: refused, nothing replaced", "a.txt", "/sub/", {texts.fbMoveExists()}, 1, "a.txt"},
        {"into another folder", "b.txt", "/sub/", {texts.fbMoved()}, 1, "sub/b.txt"},
        {"a folder into a sibling", "empty", "/tree/", {texts.fbMoved()}, 1, "tree/empty"},
        {"the folder it is in: nothing at all", "a.txt", "/", {}, 0, "a.txt"},
        {"a folder onto itself", "sub", "/sub/", {texts.fbMoveIntoItself()}, 0, "sub"},
        {"a folder into its own subfolder", "sub", "/sub/inner/", {texts.fbMoveIntoItself()}, 0, "sub"},
        {"the picker cancelled", "b.txt", std::nullopt, {}, 0, "b.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebDavBrowseModel& m = restart();
        // Selection mode is switched on first so that the check on selecting below can tell a move
        // that ended it from one that left it alone.
        m.startSelection(*m.indexOf(c.name));
        dialogs.pickPath = c.pick;
        runTask(m.operations().moveEntry(entry(c.name)));
        EXPECT_EQ(snacks, c.snacks);
        EXPECT_EQ(sentOf("MOVE").size(), c.moves);
        EXPECT_TRUE(QFileInfo::exists(root + "/" + c.lands)) << c.lands.toStdString();
        EXPECT_EQ(QFile(root + "/sub/a.txt").size(), 5) << "never replaced";
        // Only a move that went clears the selection and lists again.
        const bool moved = c.snacks == QStringList{texts.fbMoved()};
        EXPECT_EQ(m.state().selecting, !moved);
        EXPECT_EQ(names().contains(c.name), !moved);
    }
}

TEST_F(WebDavBrowseOperationsTest, PickerStartsAtTheRootListsFoldersOnlyAndShowsUpBelowIt)
{
    WebDavBrowseModel& m = open();
    m.openDir(entry("sub"));
    // openDir returns before the listing is in, so the event loop has to run here. The names check
    // that follows makes sure the a.txt taken next is the one in sub/, not the file of the same
    // name at the root.
    ASSERT_TRUE(QTest::qWaitFor([&m] { return !m.state().loading; }, 20000));
    ASSERT_EQ(names(), (QStringList{"inner", "a.txt"}));
    dialogs.pickPath = "/empty/";
    runTask(m.operations().moveEntry(entry("a.txt")));
    // The path "/empty/" lies one level down, so two views are recorded: the root, then empty/
    // itself. The second has a way up and no subfolders, hence its placeholder text.
    ASSERT_EQ(dialogs.pickerViews.size(), 2);
    const RemoteFolderPickerView& top = dialogs.pickerViews[0];
    EXPECT_EQ(top.shown, base()) << "the connection's root, not the folder shown";
    EXPECT_FALSE(top.canGoUp);
    QStringList folders;
    for (const RemoteFolderPickerRow& row : top.folders)
        folders << row.name;
    // a.txt and b.txt also lie in the root, so this list shows that files are left out.
    EXPECT_EQ(folders, (QStringList{"empty", "sub", "tree"}));
    EXPECT_EQ(top.emptyText, "");
    EXPECT_EQ(top.title, texts.fbMoveTo());
    EXPECT_EQ(top.confirm, texts.fbMoveHere());
    const RemoteFolderPickerView& inside = dialogs.pickerViews[1];
    EXPECT_TRUE(inside.canGoUp);
    EXPECT_EQ(inside.upText, "…");
    EXPECT_TRUE(inside.folders.isEmpty());
    EXPECT_EQ(inside.emptyText, "—");
    EXPECT_EQ(snacks, QStringList{texts.fbMoved()});
    EXPECT_TRUE(QFileInfo::exists(root + "/empty/a.txt"));
}

TEST_F(WebDavBrowseOperationsTest, PickerGoesUpAndListsEachFolderOncePerVisit)
{
    WebDavBrowseModel& m = open();
    // Built on the browser's own client, so its listings reach the same observer. open() has
    // emptied the record, and the PROPFIND count below is the picker's alone.
    RemoteFolderPickerModel picker(m.client(), m.rootUrl(), texts);
    ASSERT_TRUE(QTest::qWaitFor([&picker] { return !picker.state().loading; }, 20000));
    ASSERT_TRUE(picker.enterName("sub"));
    EXPECT_TRUE(picker.state().loading) << "a new folder is listed afresh";
    ASSERT_TRUE(QTest::qWaitFor([&picker] { return !picker.state().loading; }, 20000));
    EXPECT_EQ(picker.shown(), base() + "sub/");
    EXPECT_EQ(picker.state().folders.size(), 1);
    // The first call leaves sub/ and lists the root again, as nothing is kept from the earlier
    // visit. The second finds the root already shown and sends nothing, which keeps the total at
    // three.
    picker.up();
    picker.up();
    EXPECT_EQ(picker.path(), QStringList{base()}) << "never above the root";
    ASSERT_TRUE(QTest::qWaitFor([&picker] { return !picker.state().loading; }, 20000));
    EXPECT_EQ(sentOf("PROPFIND").size(), 3) << "root, sub, root again";
    EXPECT_FALSE(picker.enterName("a.txt")) << "files are not listed";
}

// --- delete ----------------------------------------------------------------------------

TEST_F(WebDavBrowseOperationsTest, DeleteAsksByKindAndCountsMissingAsDone)
{
    // The wording depends on what is chosen: a file, a folder or a count. A folder takes a single
    // DELETE whatever it holds, so tree/ with its two files still counts as one.
    struct Case {
        const char* what;
        QStringList names;
        bool yes;
        QString question;
        int deletes;
        QStringList snacks;
    };
    const QList<Case> cases{
        {"one file", {"b.txt"}, true, texts.fbDeleteConfirm(FileNameText::isolated("b.txt")), 1, {}},
        {"one folder", {"tree"}, true, texts.fbDeleteFolderConfirm(FileNameText::isolated("tree")), 1, {}},
        {"several", {"empty", "a.txt"}, true, texts.fbDeleteSelectedConfirm(2), 2, {}},
        {"cancelled", {"b.txt"}, false, texts.fbDeleteConfirm(FileNameText::isolated("b.txt")), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebDavBrowseModel& m = restart();
        QList<WebDavEntry> chosen;
        for (const QString& name : c.names) {
            m.toggleSelect(*m.indexOf(name));
            chosen << entry(name);
        }
        dialogs.yes = c.yes;
        runTask(m.deleteEntries(chosen));
        // Comparing with a one-element list also checks that a batch is confirmed once, not entry
        // by entry.
        EXPECT_EQ(dialogs.questions, QStringList{c.question});
        EXPECT_EQ(sentOf("DELETE").size(), c.deletes);
        EXPECT_EQ(snacks, c.snacks);
        for (const QString& name : c.names)
            EXPECT_EQ(QFileInfo::exists(root + "/" + name), !c.yes) << name.toStdString();
        EXPECT_EQ(m.state().selected.size(), c.yes ? 0 : c.names.size()) << "a no keeps the selection";
    }

    // Gone on the server since the listing: 404 counts as done.
    WebDavBrowseModel& m = restart();
    ASSERT_TRUE(QFile::remove(root + "/b.txt"));
    dialogs.yes = true;
    // The model still lists b.txt, so entry() finds it although the file is gone. It comes first
    // in the batch to show that the 404 does not keep a.txt from being deleted.
    runTask(m.deleteEntries({entry("b.txt"), entry("a.txt")}));
    EXPECT_EQ(sentOf("DELETE").size(), 2);
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(",").toStdString();
    EXPECT_FALSE(names().contains("b.txt")) << "listed again";
    EXPECT_FALSE(names().contains("a.txt"));
}

// --- new folder ------------------------------------------------------------------------

TEST_F(WebDavBrowseOperationsTest, NewFolderNamesAndOutcomes)
{
    struct Case {
        std::optional<QString> typed;
        // The MKCOL sent, after the root; none: no request at all.
        std::optional<QString> mkcol;
        QStringList snacks;
        // The folder expected on disk and in the new listing; empty skips both checks.
        QString made;
    };
    const QList<Case> cases{
        {"a b", "a%20b/", {}, "a b"},
        {" x/y\\z ", "xyz/", {}, "xyz"},
        {"50% (new)", "50%25%20(new)/", {}, "50% (new)"},
        {"Папка", "%D0%9F%D0%B0%D0%BF%D0%BA%D0%B0/", {}, "Папка"},
        {"..", std::nullopt, {}, ""},
        {".", std::nullopt, {}, ""},
        {"  / \\ ", std::nullopt, {}, ""},
        {std::nullopt, std::nullopt, {}, ""},
        // An existing folder answers 405 too: no error.
        {"sub", "sub/", {}, "sub"},
        // A file holds the name: 405, and no folder was made.
        {"a.txt", "a.txt/", {texts.fbOpFailed()}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.value_or("(cancelled)").toStdString());
        WebDavBrowseModel& m = restart();
        dialogs.name = c.typed;
        runTask(m.operations().newFolder());
        EXPECT_EQ(dialogs.prompts, QStringList{texts.fbNewFolder() + "|" + texts.fbNewFolderName()});
        const QStringList mkcols = sentOf("MKCOL");
        if (c.mkcol) {
            EXPECT_EQ(mkcols, QStringList{base() + *c.mkcol});
            // This holds for both 405 cases as well: the folder is listed again after a refusal,
            // and telling an existing folder from a file costs no second PROPFIND.
            EXPECT_EQ(sentOf("PROPFIND").size(), 1) << "listed again";
        } else {
            EXPECT_TRUE(sent.isEmpty());
        }
        EXPECT_EQ(snacks, c.snacks);
        if (!c.made.isEmpty()) {
            EXPECT_TRUE(QFileInfo(root + "/" + c.made).isDir());
            EXPECT_TRUE(names().contains(c.made));
        }
    }
    // The browser shows a subfolder: the folder goes there.
    WebDavBrowseModel& m = restart();
    m.openDir(entry("sub"));
    ASSERT_TRUE(QTest::qWaitFor([&m] { return !m.state().loading; }, 20000));
    dialogs.name = "deeper";
    // Goes through the menu command instead of calling newFolder() directly, so the path from
    // command to operation is covered too.
    runTask(m.runEmptyAreaMenu(RemoteCommand::newFolder));
    EXPECT_TRUE(QFileInfo(root + "/sub/deeper").isDir());
    EXPECT_TRUE(names().contains("deeper"));
}

// --- read-only ----------------------------------------------------------------------------

TEST_F(WebDavBrowseOperationsTest, ReadOnlyServerShowsTheViewOnlyText)
{
    WebDavBrowseModel& m = restart(true);
    dialogs.yes = true;
    dialogs.name = "new";
    dialogs.pickPath = "/sub/";
    runTask(m.deleteEntries({entry("b.txt")}));
    runTask(m.operations().newFolder());
    runTask(m.operations().moveEntry(entry("b.txt")));
    // One message for each of the three operations, in the same words. The refused delete leaves
    // b.txt listed, which the move after it relies on to find its entry.
    EXPECT_EQ(snacks, QStringList(3, texts.fsReadOnlyTitle()));
    EXPECT_TRUE(QFileInfo::exists(root + "/b.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "/new"));
}

// --- size ------------------------------------------------------------------------------------

TEST_F(WebDavBrowseOperationsTest, SizesOfFilesAndTrees)
{
    // The items field counts files at any depth, not folders: tree/ gives 2 for x.bin and
    // deep/y.bin, without deep/ itself. A plain file has no count at all, which differs from the 0
    // of an empty folder.
    struct Case {
        QString name;
        QString text;
        QString size;
        std::optional<int> items;
    };
    const QList<Case> cases{
        {"empty", texts.fbFolderSizeValue("0 B", 0), "0 B", 0},
        {"tree", texts.fbFolderSizeValue("2.0 KB", 2), "2.0 KB", 2},
        {"sub", texts.fbFolderSizeValue("5 B", 1), "5 B", 1},
        {"a.txt", texts.fbSizeValue("4 B"), "4 B", std::nullopt},
    };
    WebDavBrowseModel& m = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Dropping the previous case's dialog makes the check after the call prove that this case
        // opened its own.
        dialogs.size.reset();
        sent.clear();
        // A QCoro task runs at once up to its first suspension. The dialog and its title can
        // therefore be checked here, before runTask waits for the result.
        auto showing = m.operations().showRemoteSize(entry(c.name));
        ASSERT_TRUE(dialogs.size) << "the dialog shows at once";
        EXPECT_EQ(dialogs.size->state().title, c.name);
        runTask(std::move(showing));
        const RemoteSizeView& view = dialogs.size->state();
        EXPECT_TRUE(view.done);
        EXPECT_EQ(view.text, c.text);
        EXPECT_EQ(view.size, c.size);
        EXPECT_EQ(view.items, c.items);
        EXPECT_EQ(sentOf("PROPFIND").isEmpty(), !entry(c.name).isDir) << "a file's size is the listing's";
    }
    EXPECT_TRUE(snacks.isEmpty());
}

// Size and move are carried out by the model's operations and emit no operationRequested. Paste is
// handed on through that signal, so it is the one name collected.
TEST_F(WebDavBrowseOperationsTest, EntryMenuRunsTheOperationsAndLeavesTheRestToTransfers)
{
    WebDavBrowseModel& m = open();
    QStringList requested;
    QObject::connect(
        &m, &WebDavBrowseModel::operationRequested,
        [&requested](const QString& name, const QList<WebDavEntry>&, const QStringList&) { requested << name; });
    runTask(m.runEntryMenu(*m.indexOf("tree"), RemoteCommand::size));
    ASSERT_TRUE(dialogs.size);
    EXPECT_EQ(dialogs.size->state().items, 2);
    dialogs.pickPath = "/tree/";
    // The row is looked up by name right before each command, because a move lists the folder
    // again and shifts the rows.
    runTask(m.runEntryMenu(*m.indexOf("b.txt"), RemoteCommand::move));
    EXPECT_TRUE(QFileInfo::exists(root + "/tree/b.txt"));
    runTask(m.runEmptyAreaMenu(RemoteCommand::paste));
    EXPECT_EQ(requested, QStringList{"paste"});
}

// --- failures a real server seldom gives ------------------------------------------------------

QByteArray multistatusOf(const QStringList& hrefs)
{
    QByteArray body = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">)";
    for (const QString& href : hrefs) {
        // A trailing slash makes an href a folder; anything else becomes a file of 7 bytes, so an
        // expected total is 7 times the number of files. The hrefs go into the XML unescaped and
        // must not contain characters such as & or <.
        const bool dir = href.endsWith('/');
        body += "<d:response><d:href>" + href.toUtf8() + "</d:href><d:propstat><d:prop><d:resourcetype>" +
                (dir ? "<d:collection/>" : "") + "</d:resourcetype>" +
                (dir ? "" : "<d:getcontentlength>7</d:getcontentlength>") + "</d:prop></d:propstat></d:response>";
    }
    return body + "</d:multistatus>";
}

TEST(WebDavBrowseOperationsFaultTest, FailuresAreCountedReportedOnceAndUnreadableFoldersCountZero)
{
    test::FakeHttpServer fake;
    const auto xml = [](const QStringList& hrefs) {
        return test::FakeHttpReply{207, {{"Content-Type", "application/xml"}}, multistatusOf(hrefs)};
    };
    // Each listing names the requested folder first, as a WebDAV server does, followed by its
    // children. The replies are fixed: two.txt is still listed after its DELETE was answered with
    // 204, and the move further down depends on that.
    fake.on("PROPFIND", "/dav/", xml({"/dav/", "/dav/dir/", "/dav/one.txt", "/dav/two.txt"}));
    fake.on("PROPFIND", "/dav/dir/", xml({"/dav/dir/", "/dav/dir/bad/", "/dav/dir/ok/", "/dav/dir/f.txt"}));
    fake.on("PROPFIND", "/dav/dir/bad/", test::FakeHttpReply{500});
    fake.on("PROPFIND", "/dav/dir/ok/", xml({"/dav/dir/ok/", "/dav/dir/ok/g.txt"}));
    fake.on("DELETE", "/dav/one.txt", test::FakeHttpReply{500});
    fake.on("DELETE", "/dav/two.txt", test::FakeHttpReply{204});
    fake.on("MOVE", "/dav/two.txt", test::FakeHttpReply{502});
    fake.on("MKCOL", "/dav/x/", test::FakeHttpReply{507});
    Executors executors;
    HttpClient http;
    test::RecordingPlatform platform;
    SilentOpener opener;
    test::RecordingWebDavBrowseQuestions dialogs;
    test::TempDir temp;
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    WebDavBrowseModel model({http, executors, platform, opener, dialogs, texts, temp.path()},
                            WebDavConnection{"", "", fake.url("/dav/").toString(), "u", "p"});
    QStringList snacks;
    QObject::connect(&model, &WebDavBrowseModel::snack, [&snacks](const QString& text) { snacks << text; });
    runTask(model.load());
    const auto find = [&model](const QString& name) { return model.entries().at(*model.indexOf(name)); };

    dialogs.yes = true;
    runTask(model.deleteEntries({find("one.txt"), find("two.txt")}));
    EXPECT_EQ(snacks, QStringList{texts.fbOpFailed()}) << "one failure, one report, the next entry still tried";
    QStringList deletes;
    for (const auto& r : fake.requests()) {
        if (r.method == "DELETE")
            deletes << r.target;
    }
    EXPECT_EQ(deletes, (QStringList{"/dav/one.txt", "/dav/two.txt"}));

    snacks.clear();
    // The pick is relative to the connection's root, which is /dav/ here, so "/dir/" turns into
    // the Destination /dav/dir/two.txt.
    dialogs.pickPath = "/dir/";
    runTask(model.operations().moveEntry(find("two.txt")));
    EXPECT_EQ(snacks, QStringList{texts.fbOpFailed()});
    // Held in a local list so that both ends of the search, and the iterator it returns, belong to
    // one container that lives until the checks are done.
    const QList<test::FakeHttpRecord> records = fake.requests();
    const auto move = std::find_if(records.cbegin(), records.cend(),
                                   [](const test::FakeHttpRecord& r) { return r.method == "MOVE"; });
    ASSERT_NE(move, records.cend());
    EXPECT_EQ(move->headers.value("Destination"), fake.url("/dav/dir/two.txt").toString().toUtf8());
    // With F the server has to refuse the move when the target name is taken, instead of replacing
    // what is there. This header is what protects the existing file in the name clash case of
    // MoveOutcomes.
    EXPECT_EQ(move->headers.value("Overwrite"), "F");

    snacks.clear();
    dialogs.name = "x";
    runTask(model.operations().newFolder());
    // A failed new folder shows the method and status here, whereas the 502 of the move above
    // gives just the general text.
    EXPECT_EQ(snacks, QStringList{"MKCOL (507)"}) << "the client's own message";

    // f.txt and ok/g.txt add up to 7 + 7 = 14 bytes in 2 files. The 500 for bad/ adds nothing and
    // does not end the walk.
    const RemoteSize size = runTask(model.operations().computeRemoteSize(find("dir")));
    EXPECT_EQ(size, (RemoteSize{14, 2})) << "the unreadable folder counts as empty";
}

TEST(WebDavBrowseOperationsFaultTest, BrowserClosedDuringASizeWalkEndsQuietly)
{
    test::FakeHttpServer fake;
    fake.on("PROPFIND", "/dav/",
            test::FakeHttpReply{207, {{"Content-Type", "application/xml"}}, multistatusOf({"/dav/", "/dav/slow/"})});
    test::FakeHttpReply slow{207, {{"Content-Type", "application/xml"}}, multistatusOf({"/dav/slow/", "/dav/slow/f"})};
    // Long enough for the walk to be still waiting on this folder when the model is destroyed
    // below.
    slow.delay = std::chrono::milliseconds(300);
    fake.on("PROPFIND", "/dav/slow/", slow);
    Executors executors;
    HttpClient http;
    test::RecordingPlatform platform;
    SilentOpener opener;
    test::RecordingWebDavBrowseQuestions dialogs;
    test::TempDir temp;
    auto model = std::make_unique<WebDavBrowseModel>(
        WebDavBrowseModel::Deps{http, executors, platform, opener, dialogs,
                                lookupAppLocalizations(LocaleTag::parse(u"en")), temp.path()},
        WebDavConnection{"", "", fake.url("/dav/").toString(), "u", "p"});
    runTask(model->load());
    bool ended = false;
    // The captures live in the lambda object, not in the coroutine, so the lambda is kept in a
    // named variable that outlasts the run. The model is used only before the first suspension;
    // after the await just the ended flag is touched, as the model is gone by then.
    auto run = [&]() -> QCoro::Task<void> {
        auto showing = model->operations().showRemoteSize(model->entries().first());
        co_await std::move(showing);
        ended = true;
    };
    auto running = run();
    // The task has already run to its first suspension, so the dialog exists while its size is
    // still being worked out.
    ASSERT_TRUE(dialogs.size);
    model.reset();
    // The flag is set only if the suspended walk resumes and returns without its model; a walk
    // that never came back would time out here.
    ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 20000));
    EXPECT_FALSE(dialogs.size->state().done) << "the result of a closed browser is dropped";
}

} // namespace
} // namespace orbvane
