// The archive browser: format by name, listing through folders, sizes,
// extraction into one private folder, and the limits against bombs.
#include "features/viewers/archive_browser_model.h"

#include "core/concurrency/executors.h"
#include "core/i18n/locale_tag.h"
#include "features/viewers/viewer_image_cache.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/recording_platform.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// One entry for writeArchive. When dir is set, data is ignored and the entry is written with size
// 0.
struct Item {
    QString name;
    QByteArray data;
    bool dir = false;
};

// Writes ITEMS as a tar (gzip-compressed for ".tar.gz"/".tgz") or a zip.
void writeArchive(const QString& path, const QList<Item>& items)
{
    // The format follows from the path alone, compared in lower case, so "Backup.TAR.GZ" is
    // written as a gzip-compressed tar.
    archive* out = archive_write_new();
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".zip"))) {
        archive_write_set_format_zip(out);
    } else {
        archive_write_set_format_pax_restricted(out);
        if (lower.contains(QLatin1String(".tar.gz")) || lower.endsWith(QLatin1String(".tgz")))
            archive_write_add_filter_gzip(out);
    }
    // A failing ASSERT returns only from this helper, which is why it has to be void; the calling
    // test goes on after it.
    ASSERT_EQ(archive_write_open_filename(out, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const Item& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.name.toUtf8().constData());
        archive_entry_set_filetype(entry, item.dir ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, item.dir ? 0755 : 0644);
        // The size has to be set before the header is written: a tar header states it ahead of the
        // data, and libarchive takes no more data for the entry than that.
        archive_entry_set_size(entry, item.dir ? 0 : item.data.size());
        archive_write_header(out, entry);
        if (!item.dir)
            archive_write_data(out, item.data.constData(), size_t(item.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, such as the zip directory, so the file can be read
    // only after this.
    archive_write_close(out);
    archive_write_free(out);
}

// Keeps the written archives in one temporary folder and the extracted copies in another, so a
// test can tell what extraction itself created. The models are locals of the tests and go before
// the executors and texts they were given.
class ArchiveTest : public ::testing::Test {
protected:
    // Runs the load to its end, so the tests see a finished listing. A failed load still returns a
    // model; the failure is read from state().error.
    std::unique_ptr<ArchiveBrowserModel> open(const QString& path, ArchiveLimits limits = {})
    {
        auto model = std::make_unique<ArchiveBrowserModel>(path, QFileInfo(path).fileName(), extract.path(), _executors,
                                                           _texts, limits);
        runTask(model->load());
        return model;
    }

    test::TempDir dir;
    test::TempDir extract;

private:
    Executors _executors;
    AppLocalizations _texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
};

TEST(ArchiveFormat, ByLowerCasedName)
{
    // Only the end of the name counts, in any case: "data.tar.gz.bak" holds ".tar.gz" but does not
    // end with it, so it is unsupported.
    const std::pair<const char*, ArchiveFormat> cases[] = {
        {"a.zip", ArchiveFormat::zip},
        {"Backup.TAR.GZ", ArchiveFormat::tarGz},
        {"a.tgz", ArchiveFormat::tarGz},
        {"a.tar", ArchiveFormat::tar},
        {"a.tbz", ArchiveFormat::tarBz2},
        {"a.tar.bz2", ArchiveFormat::tarBz2},
        {"a.TXZ", ArchiveFormat::tarXz},
        {"data.7z", ArchiveFormat::unsupported},
        {"data.tar.gz.bak", ArchiveFormat::unsupported},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(archiveFormatOf(QString::fromUtf8(name)), format) << name;
}

TEST(ArchiveFormat, SizesAndNames)
{
    // Units change at 1024: 1023 stays in bytes and 1536 / 1024 gives 1.5 KB. 5 MB and 300 KB make
    // 5 + 300 / 1024 = 5.29, shown as 5.3. Gigabytes get two decimals.
    EXPECT_EQ(formatArchiveSize(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(formatArchiveSize(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(formatArchiveSize(5 * 1024 * 1024 + 300 * 1024), QStringLiteral("5.3 MB"));
    EXPECT_EQ(formatArchiveSize(1073741824), QStringLiteral("1.00 GB"));
    // Backslashes count as separators, and leading "./" parts go however often they repeat.
    EXPECT_EQ(normalizeArchiveName(QStringLiteral("././a\\b.txt")), QStringLiteral("a/b.txt"));
    EXPECT_EQ(normalizeArchiveName(QStringLiteral("//./x//y///z")), QStringLiteral("x/y/z"));
    // Only the last part of the path is kept, and each character from the set : * ? " < > |
    // becomes its own underscore, hence four in a row before ".txt".
    EXPECT_EQ(extractedFileName(QStringLiteral("x/we:ird*na?me\"<>|.txt")), QStringLiteral("we_ird_na_me____.txt"));
    // A last part of ".." would name the parent folder when joined to the extraction folder, so it
    // is replaced.
    EXPECT_EQ(extractedFileName(QStringLiteral("x/..")), QStringLiteral("_"));
}

// --- listing --------------------------------------------------------------------------------------

TEST_F(ArchiveTest, FoldersFromNormalisedNamesThenFiles)
{
    const QString path = dir.filePath(QStringLiteral("Backup.TAR.GZ"));
    // "./docs/a.txt" and "docs\b.txt" spell the same folder in two ways and must meet in one
    // "docs", which has no entry of its own. "x/" is the opposite case: a folder known only from
    // its own entry, with nothing in it.
    writeArchive(path, {{"./docs/a.txt", "a"},
                        {"docs\\b.txt", "bb"},
                        {"x/", {}, true},
                        {"readme", QByteArray(1536, 'r')},
                        {"Zeta.md", "z"},
                        {"alpha.md", "a"}});
    const auto model = open(path);
    ArchiveBrowserView view = model->state();
    EXPECT_FALSE(view.error.has_value());
    EXPECT_EQ(view.folders, (QStringList{"docs", "x"}));
    QStringList files;
    // Joins name and size so that one comparison checks the order and both texts.
    for (const ArchiveFileRow& row : view.files)
        files.append(row.name + u' ' + row.sizeText);
    // The order ignores case; by plain character codes "Zeta.md" would come first.
    EXPECT_EQ(files, (QStringList{"alpha.md 1 B", "readme 1.5 KB", "Zeta.md 1 B"}));

    model->enter(QStringLiteral("docs"));
    view = model->state();
    EXPECT_EQ(view.title, QStringLiteral("Backup.TAR.GZ/docs/"));
    ASSERT_EQ(view.files.size(), 2);
    EXPECT_EQ(view.files.at(0).name, QStringLiteral("a.txt"));
    EXPECT_EQ(view.files.at(1).name, QStringLiteral("b.txt"));

    // enter() takes a name within the current folder, so the walk returns to the root before
    // entering "x".
    model->goUp();
    model->enter(QStringLiteral("x"));
    EXPECT_EQ(model->state().message, QStringLiteral("Folder is empty"));
}

TEST_F(ArchiveTest, UpTwiceThenBackCloses)
{
    const QString path = dir.filePath(QStringLiteral("deep.zip"));
    // The single entry is a file; both folders exist only as parts of its name.
    writeArchive(path, {{"a/b/c.txt", "c"}});
    const auto model = open(path);
    model->enter(QStringLiteral("a"));
    model->enter(QStringLiteral("b"));
    EXPECT_EQ(model->state().prefix, QStringLiteral("a/b/"));
    EXPECT_TRUE(model->goUp());
    EXPECT_EQ(model->state().prefix, QStringLiteral("a/"));
    // Inside a folder back() goes up one level. At the root goUp() has nowhere to go and answers
    // false, and there back() closes the browser instead.
    model->back();
    EXPECT_EQ(model->state().prefix, QString());
    EXPECT_FALSE(model->state().closed);
    EXPECT_FALSE(model->goUp());
    model->back();
    EXPECT_TRUE(model->state().closed);
}

TEST_F(ArchiveTest, UnsupportedNamesAndBrokenContentFailToOpen)
{
    // The copy is a well-formed tar.gz under another name, so only the name can make it fail. The
    // broken file is the reverse: an accepted name over content that is no archive.
    const QString renamed = dir.filePath(QStringLiteral("data.tar.gz.bak"));
    writeArchive(dir.filePath(QStringLiteral("data.tar.gz")), {{"a.txt", "a"}});
    QFile::copy(dir.filePath(QStringLiteral("data.tar.gz")), renamed);
    const QString broken = dir.write(QStringLiteral("broken.tgz"), QByteArray(4096, 'x'));
    const QString sevenZip = dir.write(QStringLiteral("data.7z"), QByteArray("7z\xbc\xaf\x27\x1c"));
    for (const QString& path : {renamed, broken, sevenZip}) {
        const auto model = open(path);
        EXPECT_EQ(model->state().error, kArchiveUnsupported) << path.toStdString();
        EXPECT_EQ(model->state().message, QStringLiteral("Can't open this file"));
        // A failed load must also end the loading state, or the view would go on waiting beside
        // its error.
        EXPECT_FALSE(model->state().loading);
    }
}

TEST_F(ArchiveTest, BombsStopAtTheLimits)
{
    const QString many = dir.filePath(QStringLiteral("many.tar"));
    QList<Item> items;
    for (int i = 0; i < 60; ++i)
        items.append({QStringLiteral("f%1").arg(i), {}});
    writeArchive(many, items);
    // The limits are, in order, the number of entries, the total unpacked bytes and the bytes of
    // one extracted file. 60 entries fail against 50 and pass against 60, so the bound itself is
    // still allowed. The qint64 cast keeps the shift from overflowing an int.
    EXPECT_EQ(open(many, {50, qint64(8) << 30, qint64(2) << 30})->state().error, kArchiveTooLarge);
    EXPECT_FALSE(open(many, {60, qint64(8) << 30, qint64(2) << 30})->state().error.has_value());

    // Zeros compress to almost nothing; the decompressed total counts.
    const QString zeros = dir.filePath(QStringLiteral("zeros.tar.gz"));
    // One file of 614,400 bytes fits into the 1,048,576 allowed; two make 1,228,800 and do not.
    // The small third entry makes the listing read on past the second.
    writeArchive(zeros, {{"z1", QByteArray(600 * 1024, '\0')}, {"z2", QByteArray(600 * 1024, '\0')}, {"z3", "x"}});
    // Makes sure the archive is tiny on disk, so its file size cannot be what trips the limit.
    EXPECT_LT(QFileInfo(zeros).size(), 64 * 1024);
    EXPECT_EQ(open(zeros, {100, 1024 * 1024, 1024})->state().error, kArchiveTooLarge);
}

// Names are kept for the whole listing: 4,000 names of 256 KiB each took
// gigabytes. One name past its bound, or all of them past theirs, and the
// archive is too large.
TEST_F(ArchiveTest, NamesCountAgainstTheirOwnBounds)
{
    const QString longName = dir.filePath(QStringLiteral("long.tar.gz"));
    // 5,000 characters are too many for one name under the default limits, though the archive
    // holds just two small files.
    writeArchive(longName, {{QString(5000, u'n'), "x"}, {"b.txt", "b"}});
    EXPECT_EQ(open(longName)->state().error, kArchiveTooLarge);

    const QString many = dir.filePath(QStringLiteral("names.tar.gz"));
    QList<Item> items;
    // Each name is 2 + 3,000 = 3,002 bytes. Three make 9,006 and fit into the 10,000 set below;
    // the fourth brings 12,008 and does not.
    for (int i = 0; i < 5; ++i)
        items.append({QStringLiteral("%1/%2").arg(i).arg(QString(3000, u'n')), "x"});
    writeArchive(many, items);
    ArchiveLimits limits;
    limits.maxNamesBytes = 10'000;
    EXPECT_EQ(open(many, limits)->state().error, kArchiveTooLarge);
    // The same archive opens with the default limits, so no single name was too long and the
    // refusal above came from the sum.
    const auto within = open(many);
    EXPECT_FALSE(within->state().error.has_value());
    EXPECT_EQ(within->state().folders.size(), 5);
}

// Names that begin with "/" or hold "//" show under their normalised path
// (the folder walk could never reach them) and extract by their own name.
TEST_F(ArchiveTest, AbsoluteAndDoubledSlashNamesShowUnderTheirNormalisedPath)
{
    const QString path = dir.filePath(QStringLiteral("odd.tar"));
    writeArchive(path, {{"/etc/hosts", "h"}, {"a//b.txt", "b"}, {"//top.txt", "t"}});
    const auto model = open(path);
    EXPECT_EQ(model->state().folders, (QStringList{"a", "etc"}));
    ASSERT_EQ(model->state().files.size(), 1);
    EXPECT_EQ(model->state().files.first().name, QStringLiteral("top.txt"));
    model->enter(QStringLiteral("etc"));
    ASSERT_EQ(model->state().files.size(), 1);
    const ArchiveFileRow hosts = model->state().files.first();
    EXPECT_EQ(hosts.name, QStringLiteral("hosts"));
    // Extraction takes the row's entry, not its shown name: "hosts" alone would not say which
    // entry of the archive is meant.
    const std::optional<QString> copy = runTask(model->extract(hosts.entry));
    ASSERT_TRUE(copy.has_value());
    model->goUp();
    model->enter(QStringLiteral("a"));
    ASSERT_EQ(model->state().files.size(), 1);
    EXPECT_EQ(model->state().files.first().name, QStringLiteral("b.txt"));
}

// --- extraction -----------------------------------------------------------------------------------

TEST_F(ArchiveTest, SameNamedEntriesReplaceEachOtherAndBigOnesAreRefused)
{
    const QString path = dir.filePath(QStringLiteral("photos.zip"));
    writeArchive(path, {{"2023/photo.jpg", "first"}, {"2024/photo.jpg", "second"}, {"big.bin", QByteArray(4096, 'b')}});
    // big.bin has 4,096 bytes against 1,024 for one file. That does not keep the archive from
    // being listed; the refusal comes only when the file is extracted.
    const auto model = open(path, {100, qint64(8) << 30, 1024});
    const std::optional<QString> first = runTask(model->extract(QStringLiteral("2023/photo.jpg")));
    ASSERT_TRUE(first.has_value());
    // The copy lies directly in the extraction folder: the "2023" part of the name is dropped.
    EXPECT_EQ(QFileInfo(*first).dir().path(), extract.path());
    const std::optional<QString> second = runTask(model->extract(QStringLiteral("2024/photo.jpg")));
    // Both entries end in "photo.jpg" and so share one path. The content read below shows that the
    // later copy replaced the earlier one, so a path from an earlier extraction may come to hold
    // another file's data.
    EXPECT_EQ(second, first);
    QFile copy(*second);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("second"));
    EXPECT_FALSE(runTask(model->extract(QStringLiteral("big.bin"))).has_value());
    EXPECT_FALSE(runTask(model->extract(QStringLiteral("missing.txt"))).has_value());
    // The refused file leaves nothing behind, not even a partial copy.
    EXPECT_FALSE(QFile::exists(extract.filePath(QStringLiteral("big.bin"))));
}

TEST_F(ArchiveTest, AScriptIsRevealedNotOpened)
{
    const QString path = dir.filePath(QStringLiteral("tools.tar"));
    writeArchive(path, {{"run.sh", "#!/bin/sh\necho hi\n"}, {"notes.txt", "hello"}});
    const auto model = open(path);
    // Records the calls instead of opening anything on the desktop, so the test can see which way
    // each file took.
    test::RecordingPlatform platform;
    // Opening a script could run it, so it is only shown in the file manager. openFile() answers
    // true for both files; the difference is in the recorded method.
    EXPECT_TRUE(runTask(model->openFile(QStringLiteral("run.sh"), platform)));
    EXPECT_TRUE(runTask(model->openFile(QStringLiteral("notes.txt"), platform)));
    ASSERT_EQ(platform.calls().size(), 2);
    EXPECT_EQ(platform.calls().at(0).method, QStringLiteral("revealInFileManager"));
    EXPECT_EQ(platform.calls().at(1).method, QStringLiteral("openUrl"));
}

TEST(ViewerServices, ExtractFolderIsPrivate)
{
    Executors executors;
    ViewerServices viewers(executors);
    const QString folder = viewers.extractFolder();
    ASSERT_FALSE(folder.isEmpty());
    // A second call gives the same path: the folder is kept for later extractions, not made anew.
    EXPECT_EQ(viewers.extractFolder(), folder);
    const QFile::Permissions permissions = QFileInfo(folder).permissions();
    // testFlags() asks for all three owner bits together, while the mask below fails if even one
    // group or other bit is set. Together they demand rwx for the owner and nothing else.
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::WriteOther | QFile::ExeOther));
}

} // namespace
} // namespace orbvane
