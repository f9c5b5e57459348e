/*
 * Checks that SchemeHandlerEntry writes a desktop entry that ties orbvane links to the program,
 * leaves a current file alone and reports failure. ensureRegistered() returns an error text, so an
 * empty string means success.
 */
#include "runner/desktop_entry.h"
#include "runner/scheme_handler_entry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace orbvane;
using orbvane::test::TempDir;

TEST(SchemeHandlerEntry, DeclaresTheSchemeAndStartsTheProgramWithTheLink)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("data/applications/halvora-connect.desktop"));
    // The space in the path makes quoting matter: unquoted, the command would split into three
    // parts instead of the two expected below.
    const SchemeHandlerEntry entry(path, QStringLiteral("/opt/Halvora Connect/halvora-connect"));
    EXPECT_EQ(entry.ensureRegistered(), QString());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/orbvane;\n"));
    const auto parsed = DesktopEntry::parse(text);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->isListedApplication());
    EXPECT_EQ(DesktopEntry::splitExec(parsed->exec), (QStringList{"/opt/Halvora Connect/halvora-connect", "%u"}));

    // Unchanged text is not written again.
    const auto written = QFileInfo(path).lastModified();
    // Read-only mode backs up the time check: writing into the file would fail for an ordinary
    // user, and replacing it would change its time.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner));
    EXPECT_EQ(entry.ensureRegistered(), QString());
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
}

TEST(SchemeHandlerEntry, ReportsAFolderItCannotWrite)
{
    TempDir dir;
    // A plain file stands where the folder "data" would have to be, so nothing can be created
    // below it, not even by root.
    const QString blocker = dir.filePath(QStringLiteral("data"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const SchemeHandlerEntry entry(blocker + QStringLiteral("/applications/halvora-connect.desktop"),
                                   QStringLiteral("/usr/bin/halvora-connect"));
    EXPECT_FALSE(entry.ensureRegistered().isEmpty());
}
