/*
 * Tests the free functions behind browsing a folder: what a name says about a file, which
 * addresses may be opened, how paths are judged against a root, and how entries are listed,
 * measured, renamed, copied, moved, deleted and previewed. They take plain values and return plain
 * values, so the tests share no fixture; those that need files build them in a temporary folder of
 * their own. Many operations are checked by their result and by the disk, since a refusal must
 * also leave the files as they were. Links matter throughout, because a path can lead out of the
 * root through one.
 */
#include "core/files/file_kinds.h"
#include "core/files/folder_listing.h"
#include "core/files/folder_names.h"
#include "core/files/folder_operations.h"
#include "core/files/text_preview.h"
#include "core/util/external_url.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

using namespace orbvane;

namespace {

// Keeps the order of the entries, so a comparison with a list checks the sorting too.
QStringList listedNames(const QList<FolderEntry>& entries)
{
    QStringList names;
    for (const FolderEntry& entry : entries)
        names.append(entry.name());
    return names;
}

void touchMtimeMs(const QString& path, qint64 ms)
{
    // timeval holds seconds and microseconds: 1999 ms becomes 1 s and 999,000 µs. The first
    // element is the access time, the second the modification time.
    const timeval times[2] = {{ms / 1000, (ms % 1000) * 1000}, {ms / 1000, (ms % 1000) * 1000}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// --- name tests -----------------------------------------------------------

TEST(FileKinds, NameTestsFollowTheTables)
{
    struct Case {
        const char* name;
        bool image, svg, audio, archive, shortcut;
    };
    // An svg counts as an image as well. A .tar.gz is an archive but a .gz alone is not, and the
    // name is judged by its end, so photo.jpg.txt is no image.
    const Case cases[] = {
        {"Photo.JPG", true, false, false, false, false},     {"scan.heic", true, false, false, false, false},
        {"icon.svg", true, true, false, false, false},       {"photo.jpg.txt", false, false, false, false, false},
        {"Backup.TAR.GZ", false, false, false, true, false}, {"backup.gz", false, false, false, false, false},
        {"x.tbz2", false, false, false, true, false},        {"voice.M4A", false, false, true, false, false},
        {"movie.mp4", false, false, false, false, false},    {"site.URL", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(isImageName(name), c.image) << c.name;
        EXPECT_EQ(isSvgName(name), c.svg) << c.name;
        EXPECT_EQ(isAudioFile(name), c.audio) << c.name;
        EXPECT_EQ(isArchiveFile(name), c.archive) << c.name;
        EXPECT_EQ(isUrlShortcutName(name), c.shortcut) << c.name;
    }
}

TEST(FileKinds, IconsAreNarrowerThanOpening)
{
    // The icon and the way of opening are looked up apart: an m4v opens as video and still shows
    // the plain file icon.
    EXPECT_EQ(fileIconOf(QStringLiteral("clip.m4v")), FileIcon::file);
    EXPECT_EQ(opensAsOf(QStringLiteral("clip.m4v")), OpensAs::video);
    EXPECT_EQ(fileIconOf(QStringLiteral("a.3GP")), FileIcon::file);
    EXPECT_EQ(fileIconOf(QStringLiteral("Movie.MKV")), FileIcon::film);
    EXPECT_EQ(fileIconOf(QStringLiteral("r.docx")), FileIcon::document);
    EXPECT_EQ(fileIconOf(QStringLiteral("a.7z")), FileIcon::zip);
    EXPECT_EQ(opensAsOf(QStringLiteral("a.tar.gz")), OpensAs::archive);
    EXPECT_EQ(opensAsOf(QStringLiteral("a.flac")), OpensAs::audio);
    EXPECT_EQ(opensAsOf(QStringLiteral("a.flv")), OpensAs::pager);
}

TEST(FileKinds, HiddenNames)
{
    for (const char* name : {".git", "Desktop.INI", "THUMBS.DB", ".cache"})
        EXPECT_TRUE(isHiddenName(QString::fromUtf8(name))) << name;
    for (const char* name : {"my.ini", "a.desktop.ini", "thumbs.db.bak", "a"})
        EXPECT_FALSE(isHiddenName(QString::fromUtf8(name))) << name;
}

TEST(FileKinds, ShortcutAddress)
{
    EXPECT_EQ(urlFromShortcut(QStringLiteral("[InternetShortcut]\n  url =  https://a.example/x  \n")),
              QStringLiteral("https://a.example/x"));
    EXPECT_EQ(urlFromShortcut(QStringLiteral("[InternetShortcut]\nIconIndex=0\n")), std::nullopt);
    // An empty value is no address, and the search must not run on into the next line.
    EXPECT_EQ(urlFromShortcut(QStringLiteral("URL=\nnext")), std::nullopt);
}

TEST(FileKinds, LooksBinaryOnlyInTheFirst8KiB)
{
    EXPECT_FALSE(looksBinary(QByteArray()));
    // The check covers 8192 bytes, that is indexes 0 to 8191. A zero byte at 8191 is the last one
    // seen, and one at 8192 is the first one missed.
    QByteArray at8191(9000, 'a');
    at8191[8191] = '\0';
    EXPECT_TRUE(looksBinary(at8191));
    QByteArray at8192(9000, 'a');
    at8192[8192] = '\0';
    EXPECT_FALSE(looksBinary(at8192));
}

TEST(ExternalUrl, OpensOnlyWebAndMailAddresses)
{
    EXPECT_EQ(externalUrlOf(QStringLiteral(" example.org/a ")), QUrl(QStringLiteral("https://example.org/a")));
    EXPECT_EQ(externalUrlOf(QStringLiteral("http://x.example")), QUrl(QStringLiteral("http://x.example")));
    EXPECT_TRUE(externalUrlOf(QStringLiteral("mailto:a@b.example")).has_value());
    // Blank text yields nothing, not a bare https address, and a scheme other than web or mail is
    // refused, not given https in front.
    for (const char* text :
         {"", "   ", "file:///etc/passwd", "javascript://alert(1)", "smb://host/share", "vnc://host"})
        EXPECT_EQ(externalUrlOf(QString::fromUtf8(text)), std::nullopt) << text;
}

// --- paths and names --------------------------------------------------------

TEST(FolderNames, RootAndTrash)
{
    const QString root = QStringLiteral("/r");
    EXPECT_TRUE(isAtRoot(root, QStringLiteral("/r/")));
    // With no root set, a path counts as being at the root, while none counts as the trash.
    EXPECT_TRUE(isAtRoot(QString(), QStringLiteral("/anything")));
    EXPECT_FALSE(isAtRoot(root, QStringLiteral("/r/x")));
    EXPECT_TRUE(isInTrash(root, QStringLiteral("/r/Корзина/")));
    EXPECT_FALSE(isInTrash(root, QStringLiteral("/r/Корзина/x")));
    EXPECT_FALSE(isInTrash(QString(), QStringLiteral("/Корзина")));
    EXPECT_EQ(parentOfPath(QStringLiteral("/x")), QStringLiteral("/"));
    EXPECT_EQ(parentOfPath(QStringLiteral("/r/a/")), QStringLiteral("/r"));
    EXPECT_EQ(nameOfPath(QStringLiteral("/r/a/")), QStringLiteral("a"));
}

TEST(FolderNames, FormatSize)
{
    // Small values get one decimal, 1600 / 1024 = 1.56 giving 1.6 KB, while 10 MB and 2048 TB have
    // none. TB is the largest unit, so 2^51 bytes are shown as 2^51 / 2^40 = 2048 TB.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1536, "1.5 KB"},
        {10485760, "10 MB"},
        {1073741824, "1.0 GB"},
        {1600, "1.6 KB"},
        {qint64(1) << 51, "2048 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(FolderNames, SanitizeAndAcceptableNames)
{
    // A slash or backslash becomes an underscore, so the result is one name and not a path.
    EXPECT_EQ(sanitizeName(QStringLiteral("  b/c\\d.txt ")), QStringLiteral("b_c_d.txt"));
    // Names that mean a folder itself or its parent are refused, and so are control characters.
    // The dots count just as the whole name: ..hidden is accepted.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\nb"),
                               QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("tab\there")})
        EXPECT_FALSE(isAcceptableName(bad)) << bad.toStdString();
    EXPECT_TRUE(isAcceptableName(QStringLiteral("..hidden")));
}

TEST(FolderNames, UniqueDestination)
{
    test::TempDir dir;
    dir.write(QStringLiteral("report.pdf"), "x");
    dir.write(QStringLiteral("report (2).pdf"), "x");
    dir.write(QStringLiteral(".env"), "x");
    QDir(dir.path()).mkdir(QStringLiteral("photos"));
    // Numbering starts at 2 and goes before the extension; report.pdf and report (2).pdf are
    // taken, so 3 is next. The leading dot of .env starts no extension, so its number goes to the
    // end.
    EXPECT_EQ(uniqueDestination(dir.path(), QStringLiteral("report.pdf")),
              dir.filePath(QStringLiteral("report (3).pdf")));
    EXPECT_EQ(uniqueDestination(dir.path(), QStringLiteral("photos")), dir.filePath(QStringLiteral("photos (2)")));
    EXPECT_EQ(uniqueDestination(dir.path(), QStringLiteral(".env")), dir.filePath(QStringLiteral(".env (2)")));
    EXPECT_EQ(uniqueDestination(dir.path(), QStringLiteral("new.txt")), dir.filePath(QStringLiteral("new.txt")));
}

TEST(FolderNames, UniqueDestinationNeverOverwritesTheLastFallback)
{
    test::TempDir dir;
    dir.write(QStringLiteral("n"), "x");
    // Takes each number up to 9999, which forces the other form of name, n- with something after
    // it.
    for (int n = 2; n <= 9999; ++n)
        QFile(dir.filePath(QStringLiteral("n (%1)").arg(n))).open(QIODevice::WriteOnly);
    const auto fallback = uniqueDestination(dir.path(), QStringLiteral("n"));
    ASSERT_TRUE(fallback.has_value());
    EXPECT_TRUE(nameOfPath(*fallback).startsWith(QStringLiteral("n-")));
    QFile(*fallback).open(QIODevice::WriteOnly);
    // When that name is taken as well there is no answer at all; handing it out again would let
    // the caller overwrite a file.
    EXPECT_EQ(uniqueDestination(dir.path(), QStringLiteral("n")), std::nullopt);
}

TEST(FolderNames, InsideRootFollowsLinksAndDots)
{
    test::TempDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    QDir().mkpath(root + QStringLiteral("/sub"));
    QDir().mkpath(dir.filePath(QStringLiteral("outside")));
    QFile::link(dir.filePath(QStringLiteral("outside")), root + QStringLiteral("/escape"));
    EXPECT_TRUE(isInsideRoot(root, root + QStringLiteral("/sub")));
    // A path that does not exist yet has to be judged by the folder it would be made in, links
    // included: sub/not-yet is inside, escape/new is not.
    EXPECT_TRUE(isInsideRoot(root, root + QStringLiteral("/sub/not-yet")));
    EXPECT_FALSE(isInsideRoot(root, root + QStringLiteral("/escape")));
    EXPECT_FALSE(isInsideRoot(root, root + QStringLiteral("/escape/new")));
    EXPECT_FALSE(isInsideRoot(root, root + QStringLiteral("/../outside")));
    // The missing folder gone cannot be followed on disk, yet the dots behind it still count: the
    // path comes down to outside, next to the root.
    EXPECT_FALSE(isInsideRoot(root, root + QStringLiteral("/gone/../../outside")));
}

// --- listing -------------------------------------------------------------------

TEST(FolderListing, SortsTrashLastFoldersFirstByLowerCase)
{
    test::TempDir dir;
    dir.write(QStringLiteral("b.txt"), "x");
    for (const char* name : {"Корзина", "A", "c"})
        QDir(dir.path()).mkdir(QString::fromUtf8(name));
    const FolderListing listing = listFolder(dir.path(), false);
    EXPECT_EQ(listedNames(listing.entries), (QStringList{QStringLiteral("A"), QStringLiteral("c"),
                                                         QStringLiteral("b.txt"), QStringLiteral("Корзина")}));
}

TEST(FolderListing, HiddenNamesFollowTheSetting)
{
    test::TempDir dir;
    for (const char* name : {".cache", "Thumbs.DB", "desktop.ini", "a"})
        dir.write(QString::fromUtf8(name), "x");
    EXPECT_EQ(listedNames(listFolder(dir.path(), false).entries), QStringList{QStringLiteral("a")});
    EXPECT_EQ(listFolder(dir.path(), true).entries.size(), 4);
}

TEST(FolderListing, LinksTakeTheirTargetsKind)
{
    test::TempDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("real"));
    dir.write(QStringLiteral("f.txt"), "x");
    QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("docs")));
    QFile::link(dir.filePath(QStringLiteral("f.txt")), dir.filePath(QStringLiteral("f-link")));
    // The target is never made, so there is no kind to take over: the entry stays a link, and
    // measuring it gives nothing.
    QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling")));
    QList<FolderEntry> entries = listFolder(dir.path(), false).entries;
    QMap<QString, FolderEntry::Kind> kinds;
    for (const FolderEntry& entry : entries)
        kinds.insert(entry.name(), entry.kind);
    EXPECT_EQ(kinds.value(QStringLiteral("docs")), FolderEntry::Kind::dir);
    EXPECT_EQ(kinds.value(QStringLiteral("f-link")), FolderEntry::Kind::file);
    EXPECT_EQ(kinds.value(QStringLiteral("dangling")), FolderEntry::Kind::link);
    EXPECT_EQ(measureEntry({dir.filePath(QStringLiteral("dangling")), FolderEntry::Kind::link}), std::nullopt);
}

TEST(FolderListing, MissingFolderIsMarked)
{
    test::TempDir dir;
    const FolderListing listing = listFolder(dir.filePath(QStringLiteral("nope")), false);
    // The mark tells a folder that is gone from one that is empty, as the entries are empty in
    // both cases.
    EXPECT_TRUE(listing.missing);
    EXPECT_TRUE(listing.entries.isEmpty());
}

TEST(FolderListing, SignatureExample)
{
    test::TempDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("a"));
    const QString file = dir.write(QStringLiteral("b.txt"), "12345");
    dir.write(QStringLiteral(".hidden"), "x");
    touchMtimeMs(file, 1000);
    // A folder gives its name and a slash, a file its name, size and modification time in
    // milliseconds.
    EXPECT_EQ(folderSignature(dir.path(), false), QStringLiteral("a/;b.txt|5|1000;"));
    // 1000 and 1999 lie in the same second, so a signature in whole seconds would miss this
    // change.
    touchMtimeMs(file, 1999);
    EXPECT_EQ(folderSignature(dir.path(), false), QStringLiteral("a/;b.txt|5|1999;"));
    // The file .hidden comes ahead of the folder a, so the signature does not put folders first as
    // the listing does.
    EXPECT_TRUE(folderSignature(dir.path(), true).startsWith(QStringLiteral(".hidden|1|")));
}

TEST(FolderListing, FolderSizeCountsPlainFiles)
{
    test::TempDir dir;
    dir.write(QStringLiteral("f/a"), QByteArray(1000, 'a'));
    dir.write(QStringLiteral("f/b"), QByteArray(600, 'b'));
    QDir().mkpath(dir.filePath(QStringLiteral("f/empty")));
    QFile::link(dir.filePath(QStringLiteral("f/a")), dir.filePath(QStringLiteral("f/link")));
    const FolderSize size = computeSize({dir.filePath(QStringLiteral("f")), FolderEntry::Kind::dir});
    // 1000 + 600 bytes in 2 files. The link to a is not counted; followed, it would give 2600
    // bytes in 3.
    EXPECT_EQ(size, (FolderSize{1600, 2}));
    EXPECT_EQ(formatSize(size.bytes), QStringLiteral("1.6 KB"));
    // For a folder this is the number of entries directly in it: a, b, empty and link.
    EXPECT_EQ(measureEntry({dir.filePath(QStringLiteral("f")), FolderEntry::Kind::dir}), 4);
}

TEST(FolderListing, PickerListsFoldersOnly)
{
    test::TempDir dir;
    for (const char* name : {"b", "A", "c", ".config"})
        QDir(dir.path()).mkdir(QString::fromUtf8(name));
    dir.write(QStringLiteral("file.txt"), "x");
    QFile::link(dir.filePath(QStringLiteral("c")), dir.filePath(QStringLiteral("d-link")));
    EXPECT_EQ(listedNames(listPickerFolders(dir.path(), false)),
              (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d-link")}));
    EXPECT_TRUE(listedNames(listPickerFolders(dir.path(), true)).contains(QStringLiteral(".config")));
    EXPECT_TRUE(listPickerFolders(dir.filePath(QStringLiteral("missing")), false).isEmpty());
}

// --- operations -------------------------------------------------------------------

TEST(FolderOperations, RenameRules)
{
    test::TempDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), "a");
    dir.write(QStringLiteral("b.txt"), "b");
    EXPECT_EQ(renameEntry(a, QStringLiteral("b.txt")), RenameResult::exists);
    EXPECT_EQ(dir.read(QStringLiteral("b.txt")), "b");
    EXPECT_EQ(renameEntry(a, QStringLiteral("a.txt")), RenameResult::unchanged);
    EXPECT_EQ(renameEntry(a, QStringLiteral("..")), RenameResult::failed);
    EXPECT_EQ(renameEntry(a, sanitizeName(QStringLiteral("b/c.txt"))), RenameResult::renamed);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("b_c.txt"))));
    // On a file system that ignores case the new name already exists, as the same file. That must
    // not be reported as exists.
    EXPECT_EQ(renameEntry(dir.filePath(QStringLiteral("b_c.txt")), QStringLiteral("B_C.txt")), RenameResult::renamed);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("B_C.txt"))));
}

TEST(FolderOperations, CreateFolderRefusesBadNames)
{
    test::TempDir dir;
    EXPECT_TRUE(createFolder(dir.path(), QStringLiteral("new")));
    EXPECT_TRUE(createFolder(dir.path(), QStringLiteral("new")));
    EXPECT_FALSE(createFolder(dir.path(), QStringLiteral("..")));
    EXPECT_FALSE(createFolder(dir.path(), QStringLiteral("a\x01")));
}

TEST(FolderOperations, TransferOfThreeWithOneGone)
{
    test::TempDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), "a");
    const QString b = dir.write(QStringLiteral("sub/b.txt"), "b");
    const QString dest = dir.filePath(QStringLiteral("dest"));
    QDir().mkdir(dest);
    // The missing source costs one failure and does not stop the entries after it: a.txt and sub
    // are copied, giving 2 and 1.
    const TransferResult copied = transferEntries(
        {a, dir.filePath(QStringLiteral("gone.txt")), dir.filePath(QStringLiteral("sub"))}, dest, false, dir.path());
    EXPECT_EQ(copied, (TransferResult{2, 1}));
    EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/sub/b.txt")));
    EXPECT_TRUE(QFile::exists(b));
}

TEST(FolderOperations, MovesNeverReplaceOrEnterThemselves)
{
    test::TempDir dir;
    const QString sub = dir.filePath(QStringLiteral("sub"));
    dir.write(QStringLiteral("sub/inner/x"), "x");
    const QString a = dir.write(QStringLiteral("a.txt"), "mine");
    dir.write(QStringLiteral("sub/a.txt"), "theirs");
    // The target sub/inner lies in sub, so the move is refused and the third field says why.
    EXPECT_EQ(transferEntries({sub}, sub + QStringLiteral("/inner"), true, dir.path()), (TransferResult{0, 1, true}));
    EXPECT_EQ(transferEntries({a}, sub, true, dir.path()), (TransferResult{0, 1}));
    EXPECT_EQ(dir.read(QStringLiteral("sub/a.txt")), "theirs");
    // Moving a file into the folder it is already in counts as neither done nor failed.
    EXPECT_EQ(transferEntries({a}, dir.path(), true, dir.path()), (TransferResult{0, 0}));
}

// Every entry under DIR with its kind, links not followed.
QStringList treeOf(const QString& dir)
{
    QStringList entries;
    // Without FollowSymlinks the iterator does not enter linked folders, so the loop of links
    // built below cannot keep it running.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The @ makes a link differ from a real folder or file of the same name, so a replaced
        // link would show in a comparison.
        entries.append(QDir(dir).relativeFilePath(path) +
                       (QFileInfo(path).isSymLink() ? QStringLiteral("@") : QString()));
    }
    // The iterator promises no order, and the lists are compared as they stand.
    entries.sort();
    return entries;
}

// A folder link to the source (or to a folder below it) is the source:
// a copy there would copy its own copy until the path is too long.
TEST(FolderOperations, ACopyOrMoveIntoItselfThroughALinkIsRefusedBeforeAnythingIsWritten)
{
    test::TempDir dir;
    const QString root = dir.path();
    const QString source = root + QStringLiteral("/photos");
    dir.write(QStringLiteral("photos/a.jpg"), "a");
    dir.write(QStringLiteral("photos/trip/b.jpg"), "b");
    dir.write(QStringLiteral("loose.txt"), "l");
    QDir().mkdir(root + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(source, root + QStringLiteral("/elsewhere/to-photos")));
    ASSERT_TRUE(QFile::link(source + QStringLiteral("/trip"), root + QStringLiteral("/to-trip")));
    // Together these links make a loop: photos/to-elsewhere/to-photos/trip goes to elsewhere, back
    // to photos and ends in photos/trip, which lies below the source.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/elsewhere"), source + QStringLiteral("/to-elsewhere")));
    const QStringList before = treeOf(root);
    const struct {
        const char* target;
        bool move;
    } cases[] = {
        {"elsewhere/to-photos", false},
        {"elsewhere/to-photos", true},
        {"to-trip", false},
        {"to-trip", true},
        {"photos/to-elsewhere/to-photos/trip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.move ? " (move)" : " (copy)"));
        // loose.txt could be transferred by itself, but a target inside one source refuses the
        // whole call, so both entries count as failed and neither is touched.
        const TransferResult result =
            transferEntries({source, root + QStringLiteral("/loose.txt")}, root + "/" + c.target, c.move, root);
        EXPECT_EQ(result, (TransferResult{.ok = 0, .failed = 2, .intoItself = true}));
        EXPECT_EQ(treeOf(root), before);
    }
}

TEST(FolderOperations, TransfersOutOfTheRootAreRefused)
{
    test::TempDir dir;
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString a = dir.write(QStringLiteral("root/a.txt"), "a");
    QDir().mkdir(dir.filePath(QStringLiteral("outside")));
    QFile::link(dir.filePath(QStringLiteral("outside")), root + QStringLiteral("/escape"));
    // The outside folder is reached once through a link in the root and once by its own path; what
    // counts is where the target really lies.
    EXPECT_EQ(transferEntries({a}, root + QStringLiteral("/escape"), false, root), (TransferResult{0, 1}));
    EXPECT_EQ(transferEntries({a}, dir.filePath(QStringLiteral("outside")), true, root), (TransferResult{0, 1}));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("outside"))).isEmpty());
}

TEST(FolderOperations, RemovingALinkToAFolderKeepsTheFolder)
{
    test::TempDir dir;
    dir.write(QStringLiteral("precious/keep.txt"), "keep");
    const QString link = dir.filePath(QStringLiteral("trash/link"));
    QDir().mkpath(dir.filePath(QStringLiteral("trash")));
    QFile::link(dir.filePath(QStringLiteral("precious")), link);
    EXPECT_TRUE(removeForGood(link));
    // exists() follows links, and the target is still there, so false here means that the link
    // itself is gone.
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_EQ(dir.read(QStringLiteral("precious/keep.txt")), "keep");
    EXPECT_TRUE(removeForGood(dir.filePath(QStringLiteral("precious"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("precious"))));
}

// --- text previews -------------------------------------------------------------------

TEST(TextPreview, OneMebibyteLimit)
{
    test::TempDir dir;
    // A file of exactly the limit is shown whole; one byte more brings the note. The letters are
    // ASCII, one byte to a character, so the sizes can be compared directly.
    const QString whole = dir.write(QStringLiteral("whole.txt"), QByteArray(kTextPreviewBytes, 'a'));
    const QString longer = dir.write(QStringLiteral("longer.txt"), QByteArray(kTextPreviewBytes + 1, 'a'));
    EXPECT_EQ(readTextPreview(whole).size(), kTextPreviewBytes);
    EXPECT_TRUE(readTextPreview(longer).endsWith(QStringLiteral("\n\n… (показан первый 1 МБ)")));
    EXPECT_EQ(readTextPreview(longer).size(), kTextPreviewBytes + QStringLiteral("\n\n… (показан первый 1 МБ)").size());
}

TEST(TextPreview, CutCharacterBecomesReplacement)
{
    test::TempDir dir;
    // The two-byte letter starts on the last byte within the limit, so its second byte is cut off.
    // What is left of it decodes to U+FFFD, at the last position read.
    QByteArray bytes(kTextPreviewBytes - 1, 'a');
    bytes += "\xD0\x96tail";
    const QString path = dir.write(QStringLiteral("cut.txt"), bytes);
    const QString text = readTextPreview(path);
    EXPECT_EQ(text.at(kTextPreviewBytes - 1), QChar(0xFFFD));
}

TEST(TextPreview, AutoViewRefusesBinaryAndFailures)
{
    test::TempDir dir;
    const QString binary = dir.write(QStringLiteral("b.bin"), QByteArray("ab\0cd", 5));
    const QString text = dir.write(QStringLiteral("t.xyz"), "hello");
    EXPECT_EQ(readAutoTextPreview(binary), std::nullopt);
    EXPECT_EQ(readAutoTextPreview(text), QStringLiteral("hello"));
    EXPECT_EQ(readAutoTextPreview(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    // Asked for directly, a file that cannot be read gives the reason as its text, while the
    // automatic view gives nothing.
    EXPECT_TRUE(readTextPreview(dir.filePath(QStringLiteral("missing")))
                    .startsWith(QStringLiteral("Не удалось прочитать файл: ")));
}

} // namespace
