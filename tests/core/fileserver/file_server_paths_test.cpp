/*
 * Exercises the path helpers of the file server on real files: normalising a typed path, finding a
 * free name, confining a destination to the root and computing a signature of a folder tree. Each
 * test builds its own tree in a TempDir, so the tests share no state. Within a test the order
 * counts, since later checks rely on files, links or signatures made earlier.
 */
#include "core/fileserver/file_server_paths.h"

#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace orbvane;
using orbvane::test::TempDir;

TEST(FileServerPaths, NormDropsBlanksAndTrailingSlashes)
{
    EXPECT_EQ(fileserver::norm(QStringLiteral("  /a/b//  ")), QStringLiteral("/a/b"));
    EXPECT_EQ(fileserver::norm(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(fileserver::norm(QStringLiteral("   ")), QString());
}

TEST(FileServerPaths, UniqueDestTable)
{
    TempDir data;
    const QString dir = data.filePath(QStringLiteral("Dest"));
    QDir().mkpath(dir);
    // The temporary QFile closes at the end of the statement and leaves an empty file, which is
    // enough to make the name taken.
    for (const char* taken : {"a.txt", ".env", "x.tar.gz", "README"})
        QFile(dir + QLatin1Char('/') + QLatin1String(taken)).open(QIODevice::WriteOnly);
    QDir().mkpath(dir + QStringLiteral("/Folder"));
    struct Case {
        const char* name;
        const char* expected;
    };
    // The number goes before the last extension only, so x.tar.gz becomes "x.tar (2).gz". A
    // leading dot starts no extension, so .env gets its number at the end, and an existing folder
    // takes a name just as a file does.
    const Case cases[] = {
        {"a.txt", "a (2).txt"},   {".env", ".env (2)"},     {"x.tar.gz", "x.tar (2).gz"},
        {"README", "README (2)"}, {"Folder", "Folder (2)"}, {"free.txt", "free.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileserver::uniqueDest(dir + QLatin1Char('/'), QString::fromUtf8(c.name)),
                  dir + QLatin1Char('/') + QString::fromUtf8(c.expected))
            << c.name;
    }
    // With a.txt and "a (2).txt" both taken the count moves on to 3. The folder is passed without
    // its trailing slash this time, and the result still has exactly one.
    QFile(dir + QStringLiteral("/a (2).txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(fileserver::uniqueDest(dir, QStringLiteral("a.txt")), dir + QStringLiteral("/a (3).txt"));
}

// A shared file lands in the folder asked for only when that folder, links
// resolved, lies strictly inside the root; anything else falls back to the
// root, so that a link or a ".." never carries a file out of it.
TEST(FileServerPaths, DestWithinKeepsImportsInsideTheRoot)
{
    TempDir data;
    const QString root = data.filePath(QStringLiteral("Root"));
    const QString outside = data.filePath(QStringLiteral("Outside"));
    QDir().mkpath(root + QStringLiteral("/Sub/Deep"));
    QDir().mkpath(outside);
    // QFile::link takes the target first and the link's name second: Escape sits inside the root
    // and leads out, LinkToSub sits outside and leads in.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/Escape")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Sub"), data.filePath(QStringLiteral("LinkToSub"))));
    QFile(root + QStringLiteral("/file.txt")).open(QIODevice::WriteOnly);
    // An accepted folder comes back with its links resolved, while the fallback is the root as it
    // was passed. The two spellings differ when the temporary directory is itself reached through
    // a link.
    const QString realRoot = QDir(root).canonicalPath();

    struct Case {
        std::optional<QString> folder;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, root},
        {QStringLiteral("  "), root},
        {root, root},
        {root + QStringLiteral("/Sub"), realRoot + QStringLiteral("/Sub")},
        {root + QStringLiteral("/Sub/Deep/"), realRoot + QStringLiteral("/Sub/Deep")},
        {root + QStringLiteral("/Sub/.."), root},
        {root + QStringLiteral("/Sub/../.."), root},
        {root + QStringLiteral("/Escape"), root},
        {data.filePath(QStringLiteral("LinkToSub")), realRoot + QStringLiteral("/Sub")},
        {root + QStringLiteral("/Missing"), root},
        {root + QStringLiteral("/file.txt"), root},
        {outside, root},
        {root + QStringLiteral("Sibling"), root},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileserver::destWithin(root, c.folder), c.expected) << c.folder.value_or("(none)").toStdString();
}

TEST(FileServerPaths, SignatureFollowsContentSizeTimeAndFolders)
{
    TempDir dataDir;
    const QString root = dataDir.filePath(QStringLiteral("Files"));
    QDir().mkpath(root + "/sub");
    dataDir.write("Files/sub/a.txt", "one");
    const QString first = fileserver::folderSignature(root);
    EXPECT_EQ(fileserver::folderSignature(root), first) << "stable";

    // Going from 3 to 5 bytes changes the size, so the check holds even if both writes get the
    // same modification time.
    dataDir.write("Files/sub/a.txt", "three");
    const QString resized = fileserver::folderSignature(root);
    EXPECT_NE(resized, first);

    QFile file(root + "/sub/a.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Content and size stay as they were, so only the modification time, set to 1000 s after the
    // epoch, can alter the signature.
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(1'000'000), QFileDevice::FileModificationTime));
    file.close();
    const QString touched = fileserver::folderSignature(root);
    EXPECT_NE(touched, resized);

    QDir().mkpath(root + "/empty");
    EXPECT_NE(fileserver::folderSignature(root), touched);
    // A missing folder still yields a signature, so callers can't take an empty string as the sign
    // of one.
    EXPECT_FALSE(fileserver::folderSignature(dataDir.path() + "/missing").isEmpty());
}
