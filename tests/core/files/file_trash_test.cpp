/*
 * Tests a trash that lives as a folder inside the root it serves. Deleting moves an entry there
 * under its old relative path with a time stamp in the name; restore reads the way back out of
 * that path, and gc uses the stamps to decide what is too old. Entries already in the trash are
 * deleted for good, and with a retention of 0 days so are the others. The tests work on real files
 * and links in a temporary root, with a manual clock that makes the stamps known in advance.
 */
#include "core/files/file_trash.h"
#include "core/util/clock.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orbvane;
using test::runTask;

namespace {

const QString kTrash = QStringLiteral("Корзина");

// Stamps are written in local time, so the expected 20260314-150926 holds in whatever time zone
// the test runs.
qint64 localMs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch();
}

class FileTrashTest : public ::testing::Test {
protected:
    test::TempDir root;
    // The extra 730 ms must not show in a stamp, which ends at whole seconds.
    ManualClock clock{localMs(2026, 3, 14, 15, 9, 26) + 730};
    FileTrash trash{root.path(), 3, &clock};

    bool has(const QString& rel) const { return QFileInfo::exists(root.filePath(rel)); }
};

} // namespace

TEST_F(FileTrashTest, StampedNamesMirrorTheFolder)
{
    // The stamp goes before the last extension, and at the end where there is none. A dot that
    // starts the name begins no extension, so .env is stamped at its end, and archive.tar.gz keeps
    // .tar in the stem.
    const std::pair<const char*, const char*> cases[] = {
        {"docs/report.pdf", "docs/report~20260314-150926.pdf"},
        {"README", "README~20260314-150926"},
        {".env", ".env~20260314-150926"},
        {"a/b/archive.tar.gz", "a/b/archive.tar~20260314-150926.gz"},
        {"Папка/заметка.txt", "Папка/заметка~20260314-150926.txt"},
    };
    for (const auto& [rel, stamped] : cases) {
        SCOPED_TRACE(rel);
        root.write(QString::fromUtf8(rel), "x");
        const auto result = runTask(trash.moveInWithTarget(root.filePath(QString::fromUtf8(rel))));
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.target, root.filePath(kTrash + "/" + QString::fromUtf8(stamped)));
        EXPECT_TRUE(has(kTrash + "/" + QString::fromUtf8(stamped)));
        EXPECT_FALSE(has(QString::fromUtf8(rel)));
    }
}

TEST_F(FileTrashTest, TwoDeletionsWithinOneSecondBothSurvive)
{
    root.write("docs/a.txt", "first");
    ASSERT_TRUE(runTask(trash.moveIn(root.filePath("docs/a.txt"))));
    // 730 + 100 = 830 ms, still the same second, so the second file would get the first one's
    // name. Its stamp moves on by one second, to 150927, and nothing is overwritten.
    clock.advance(100);
    root.write("docs/a.txt", "second");
    ASSERT_TRUE(runTask(trash.moveIn(root.filePath("docs/a.txt"))));
    EXPECT_EQ(root.read(kTrash + "/docs/a~20260314-150926.txt"), "first");
    EXPECT_EQ(root.read(kTrash + "/docs/a~20260314-150927.txt"), "second");
}

TEST_F(FileTrashTest, FinalDeletes)
{
    // Nothing there: nothing to do.
    EXPECT_TRUE(runTask(trash.moveIn(root.filePath("missing"))));
    // Inside the trash, and the trash itself, go for good.
    root.write(kTrash + "/old~20260101-000000.txt", "x");
    EXPECT_TRUE(runTask(trash.moveIn(root.filePath(kTrash + "/old~20260101-000000.txt"))));
    EXPECT_FALSE(has(kTrash + "/old~20260101-000000.txt"));
    root.write(kTrash + "/x", "x");
    EXPECT_TRUE(runTask(trash.moveIn(root.filePath(kTrash))));
    EXPECT_FALSE(has(kTrash));
    // Retention 0 keeps nothing.
    FileTrash none(root.path(), 0, &clock);
    root.write("docs/report.pdf", "x");
    EXPECT_TRUE(runTask(none.moveIn(root.filePath("docs/report.pdf"))));
    EXPECT_FALSE(has("docs/report.pdf"));
    EXPECT_FALSE(has(kTrash));
    EXPECT_EQ(runTask(none.gc()), 0);
}

TEST_F(FileTrashTest, RefusesTheRootAndWhatHoldsIt)
{
    root.write("docs/a.txt", "x");
    // The third path is the parent of the root. Each of the three holds the trash folder itself.
    for (const QString& path : {root.path(), root.path() + "/", QFileInfo(root.path()).path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(runTask(trash.moveIn(path)));
        EXPECT_TRUE(has("docs/a.txt"));
    }
}

TEST_F(FileTrashTest, LinkIsMovedNotFollowed)
{
    test::TempDir outside;
    outside.write("keep.txt", "outside");
    ASSERT_EQ(::symlink(outside.path().toUtf8().constData(), root.filePath("link").toUtf8().constData()), 0);
    EXPECT_TRUE(runTask(trash.moveIn(root.filePath("link"))));
    EXPECT_EQ(outside.read("keep.txt"), "outside");
    EXPECT_TRUE(QFileInfo(root.filePath(kTrash + "/link~20260314-150926")).isSymLink());
    FileTrash none(root.path(), 0, &clock);
    EXPECT_TRUE(runTask(none.moveIn(root.filePath(kTrash + "/link~20260314-150926"))));
    EXPECT_EQ(outside.read("keep.txt"), "outside");
}

// An entry reached through a folder link that leads out of the root is
// not the root's to delete: moved into the trash, the WebDAV server would
// serve it from there.
TEST_F(FileTrashTest, EntriesBehindALinkOutOfTheRootAreRefused)
{
    test::TempDir outside;
    outside.write("secret.txt", "outside");
    outside.write("folder/inner.txt", "inner");
    ASSERT_EQ(::symlink(outside.path().toUtf8().constData(), root.filePath("out").toUtf8().constData()), 0);
    root.write("in/keep.txt", "x");
    // Created through out, this link lies in the outside folder and points back into the root. So
    // out/back/keep.txt names the same file as in/keep.txt.
    ASSERT_EQ(::symlink(root.filePath("in").toUtf8().constData(), root.filePath("out/back").toUtf8().constData()), 0);
    FileTrash none(root.path(), 0, &clock);
    // Both ways of deleting have to refuse: moving into the trash, and removing at once with a
    // retention of 0.
    for (const FileTrash* which : {&trash, &none}) {
        for (const char* rel : {"out/secret.txt", "out/folder", "out/folder/inner.txt"}) {
            SCOPED_TRACE(std::string(rel) + " kept " + std::to_string(which->retentionDays()) + " days");
            EXPECT_FALSE(runTask(which->moveIn(root.filePath(rel))));
            EXPECT_FALSE(which->moveInNow(root.filePath(rel)).ok);
        }
    }
    EXPECT_EQ(outside.read("secret.txt"), "outside");
    EXPECT_EQ(outside.read("folder/inner.txt"), "inner");
    EXPECT_FALSE(has(kTrash));
    // A path that leaves and comes back through links ends inside: it goes.
    EXPECT_TRUE(runTask(trash.moveIn(root.filePath("out/back/keep.txt"))));
    EXPECT_FALSE(has("in/keep.txt"));
}

TEST_F(FileTrashTest, RestoreTakesStampsOutAndOverwritesNothing)
{
    root.write("docs/sub/a.txt", "content");
    ASSERT_TRUE(runTask(trash.moveIn(root.filePath("docs/sub"))));
    clock.advance(5000);
    // A stamped file inside a stamped folder.
    root.write(kTrash + "/docs/sub~20260314-150926/b~20260314-150931.txt", "second");
    // Each part of the path loses its stamp: sub~20260314-150926/b~20260314-150931.txt goes back
    // to docs/sub/b.txt. The folder docs/sub left with the move and has to be made again.
    const auto back = runTask(trash.restore(root.filePath(kTrash + "/docs/sub~20260314-150926/b~20260314-150931.txt")));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, root.filePath("docs/sub/b.txt"));
    EXPECT_EQ(root.read("docs/sub/b.txt"), "second");
    // The place is taken now by a new a.txt.
    root.write("docs/sub/a.txt", "new");
    EXPECT_FALSE(runTask(trash.restore(root.filePath(kTrash + "/docs/sub~20260314-150926/a.txt"))));
    EXPECT_EQ(root.read("docs/sub/a.txt"), "new");
    // Not in the trash, or missing.
    EXPECT_FALSE(runTask(trash.restore(root.filePath("docs/sub/a.txt"))));
    EXPECT_FALSE(runTask(trash.restore(root.filePath(kTrash + "/nothing~20260314-150926"))));
    EXPECT_FALSE(runTask(trash.restore(root.filePath(kTrash))));
}

TEST_F(FileTrashTest, GcPurgesByTheDeepestStamp)
{
    // Unstamped files are judged by their real times, so this clock runs
    // from the real now.
    clock.set(QDateTime::currentMSecsSinceEpoch());
    const qint64 now = clock.nowMs();
    auto stamp = [&](qint64 agoMs) {
        return FileTrash::stampOf(QDateTime::fromMSecsSinceEpoch(now - agoMs, Qt::LocalTime));
    };
    const qint64 day = 86400000;
    // The retention is three days: old is one second past it, recent a day short of it.
    const QString old = stamp(3 * day + 1000), recent = stamp(2 * day);
    root.write(kTrash + "/a/old~" + old + ".txt", "x");
    root.write(kTrash + "/a/recent~" + recent + ".txt", "x");
    root.write(kTrash + "/dir~" + old + "/inner.txt", "x");
    // A stamp nearer to the file wins over the one of its folder: own stays though its folder's
    // stamp has run out, while inner.txt, with no stamp of its own, goes by its folder's.
    root.write(kTrash + "/dir~" + old + "/own~" + recent + ".txt", "x");
    root.write(kTrash + "/dir~" + recent + "/deep/inner.txt", "x");
    root.write(kTrash + "/plain.txt", "x");
    root.write(kTrash + "/empty/deeper/x~" + old, "x");

    // Purged are a/old, inner.txt in the old dir, and empty/deeper/x.
    EXPECT_EQ(runTask(trash.gc()), 3);
    EXPECT_FALSE(has(kTrash + "/a/old~" + old + ".txt"));
    EXPECT_TRUE(has(kTrash + "/a/recent~" + recent + ".txt"));
    EXPECT_FALSE(has(kTrash + "/dir~" + old + "/inner.txt"));
    EXPECT_TRUE(has(kTrash + "/dir~" + old + "/own~" + recent + ".txt"));
    EXPECT_TRUE(has(kTrash + "/dir~" + recent + "/deep/inner.txt"));
    // Unstamped: by its own times, which are recent.
    EXPECT_TRUE(has(kTrash + "/plain.txt"));
    // Emptied folders are pruned, the trash folder stays.
    EXPECT_FALSE(has(kTrash + "/empty"));
    EXPECT_TRUE(has(kTrash));

    // Four days on, the unstamped file and the remaining ones go as well.
    clock.advance(4 * day);
    // Left from the first run are a/recent, own, deep/inner.txt and plain.txt. The recent stamps
    // are now six days old and plain.txt about four, all beyond three.
    EXPECT_EQ(runTask(trash.gc()), 4);
    EXPECT_TRUE(QDir(root.filePath(kTrash)).isEmpty());
}

TEST_F(FileTrashTest, ChromeSizeAndEmpty)
{
    EXPECT_EQ(runTask(trash.sizeBytes()), 0);
    runTask(trash.ensureChrome());
    EXPECT_TRUE(QFileInfo(root.filePath(kTrash)).isDir());
    root.write("a.bin", QByteArray(1000, 'a'));
    root.write("d/b.bin", QByteArray(24, 'b'));
    runTask(trash.moveIn(root.filePath("a.bin")));
    runTask(trash.moveIn(root.filePath("d")));
    EXPECT_EQ(runTask(trash.sizeBytes()), 1024);
    runTask(trash.empty());
    EXPECT_FALSE(has(kTrash));
    // An empty root path has to be bearable: there is nothing to compare, the call just must
    // return. The temporary FileTrash lives until the end of this statement, so the task can still
    // use it.
    runTask(FileTrash(QString(), 3).ensureChrome());
}

// A name close to the limit of one name still goes to the trash: the stem
// gives way to the stamp, the extension stays where it fits.
TEST_F(FileTrashTest, NamesNearTheLimitAreShortenedToFit)
{
    const QString stamp = QStringLiteral("~20260314-150926");
    struct Case {
        const char* what;
        QString name;
        QString ending;
    };
    // The stamp adds 16 bytes, and a name may have 255. 251 + 4 = 255 bytes of ASCII would become
    // 271, so 16 letters of the stem must go. 62 four-byte characters with .md are 251 bytes, 267
    // with the stamp, so at least three whole characters must go. An extension of 251 bytes with
    // its dot cannot fit beside the stamp, and the name then ends in the stamp.
    const Case cases[] = {
        {"ASCII with an extension", QString(251, QLatin1Char('a')) + QStringLiteral(".txt"), stamp + ".txt"},
        {"ASCII without one", QString(255, QLatin1Char('b')), stamp},
        {"two-byte letters", QString(125, QChar(0x0436)) + QStringLiteral(".txt"), stamp + ".txt"},
        {"four-byte characters", QString::fromUtf8(QByteArray(62, 'x').replace("x", "\xF0\x9F\x98\x80")) + ".md",
         stamp + ".md"},
        {"an extension that leaves no room", QStringLiteral("a.") + QString(250, QLatin1Char('e')), stamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.name.toUtf8().size(), 255);
        root.write(c.name, "x");
        const auto result = runTask(trash.moveInWithTarget(root.filePath(c.name)));
        ASSERT_TRUE(result.ok);
        EXPECT_FALSE(has(c.name));
        const QString stored = QFileInfo(result.target).fileName();
        EXPECT_LE(stored.toUtf8().size(), 255);
        EXPECT_TRUE(stored.endsWith(c.ending)) << stored.toStdString();
        // A four-byte character is a surrogate pair in a QString, and half a pair does not survive
        // the trip through UTF-8.
        EXPECT_TRUE(QString::fromUtf8(stored.toUtf8()) == stored) << "no character cut in half";
        EXPECT_TRUE(FileTrash::stampTimeIn(stored));
        EXPECT_TRUE(QFileInfo::exists(result.target));
    }
}
