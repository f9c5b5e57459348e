// The file managers' "send to" entry: the files written, their quoting, and
// the written script run with bash, sending files twice into folders with
// awkward names.
#include "core/fileserver/desktop_share_target.h"

#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Every test gets three fresh folders: home receives the written entries, work holds the target
// roots, and dir holds the files to send.
class DesktopShareTargetTest : public ::testing::Test {
protected:
    // The empty second value means no XDG data folder is given, so the files land under
    // .local/share of the temporary home, where data() looks.
    DesktopShareTarget::Place place() const { return {home.path(), QString()}; }
    QString data(const QString& relative) const { return home.filePath(QStringLiteral(".local/share/") + relative); }

    // Runs the written script with ARGS from FOLDER; its exit code.
    int send(const QStringList& args, const QString& folder)
    {
        QProcess bash;
        bash.setWorkingDirectory(folder);
        // The arguments go to bash as a list, so no other shell splits or expands the names before
        // the script sees them.
        bash.start(QStringLiteral("/bin/bash"),
                   QStringList{data(QStringLiteral("halvora-connect/send-to-folder.sh"))} + args);
        EXPECT_TRUE(bash.waitForFinished(30000));
        return bash.exitCode();
    }

    test::TempDir home;
    test::TempDir work;
    test::TempDir dir;
};

TEST_F(DesktopShareTargetTest, WritesTheScriptAndBothFileManagersEntries)
{
    const QString root = work.filePath(QStringLiteral("root"));
    const auto written = DesktopShareTarget::writeFiles(root, place());
    ASSERT_TRUE(written);
    const QString script = data(QStringLiteral("halvora-connect/send-to-folder.sh"));
    const QString nautilus = data(QStringLiteral("nautilus/scripts/Отправить в Halvora"));
    const QString dolphin = data(QStringLiteral("kio/servicemenus/halvora-connect-send.desktop"));
    // The order of the returned paths is part of the check: the script first, then the two menu
    // entries.
    EXPECT_EQ(*written, (QStringList{script, nautilus, dolphin}));
    for (const QString& path : *written)
        EXPECT_TRUE(QFileInfo(path).isExecutable()) << path.toStdString();

    // The read helper takes a path relative to the temporary home, so the home's path and the
    // slash after it are cut off.
    const QStringList lines = QString::fromUtf8(home.read(script.mid(home.path().size() + 1))).split(u'\n');
    ASSERT_GE(lines.size(), 4);
    // Single quotes keep bash from expanding anything inside the root.
    EXPECT_EQ(lines.at(1), QStringLiteral("DEST='") + root + u'\'');
    EXPECT_EQ(lines.at(2), QStringLiteral("mkdir -p \"$DEST\""));
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("for f in \"$@\"; do")));

    const QString menu = QString::fromUtf8(home.read(dolphin.mid(home.path().size() + 1)));
    EXPECT_TRUE(menu.contains(QStringLiteral("\nType=Service\n")));
    EXPECT_TRUE(menu.contains(QStringLiteral("\nMimeType=all/all;\n")));
    EXPECT_TRUE(menu.contains(QStringLiteral("\nName=Отправить в Halvora\n")));
    // %F passes all selected files as separate arguments, which the script walks through with
    // "$@".
    EXPECT_TRUE(menu.contains(QStringLiteral("\nExec=\"") + script + QStringLiteral("\" %F\n")));

    // A relative XDG_DATA_HOME is ignored; an absolute one is used.
    const auto elsewhere = DesktopShareTarget::writeFiles(root, {home.path(), work.filePath(QStringLiteral("xdg"))});
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(elsewhere->first().startsWith(work.filePath(QStringLiteral("xdg/"))));
    // With a relative value the call falls back to the home and returns the same script path as
    // the first one.
    EXPECT_EQ(DesktopShareTarget::writeFiles(root, {home.path(), QStringLiteral("rel")})->first(), script);
}

TEST_F(DesktopShareTargetTest, NothingForAnEmptyRootNoHomeOrAControlCharacter)
{
    EXPECT_FALSE(DesktopShareTarget::writeFiles(QString(), place()));
    EXPECT_FALSE(DesktopShareTarget::writeFiles(work.path(), {QString(), QString()}));
    EXPECT_FALSE(DesktopShareTarget::writeFiles(work.path() + QStringLiteral("/a\nrm -rf ~"), place()));
    EXPECT_FALSE(DesktopShareTarget::writeFiles(work.path() + QStringLiteral("/a\tb"), place()));
    // Checked after all four refusals: the inputs must be rejected before the first folder is
    // made, not halfway through the writing.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local"))));
}

TEST_F(DesktopShareTargetTest, SendingTwiceKeepsEveryCopyInAwkwardFolders)
{
    // A name with an extension, a dotfile and a folder are numbered differently when a copy
    // already exists.
    dir.write(QStringLiteral("a.txt"), "A");
    dir.write(QStringLiteral(".bashrc"), "B");
    dir.write(QStringLiteral("sub/inner.txt"), "I");
    // Each writeFiles call puts one root into the script, so the script is written anew for every
    // name. Unquoted, $HOME and the backticks would be expanded and the quotes would end the
    // string.
    for (const QString& name : {QStringLiteral("it's & <odd> $HOME"), QStringLiteral("plain"),
                                QStringLiteral("back\\slash \"q\" `x` 100%")}) {
        const QString root = work.filePath(name);
        ASSERT_TRUE(DesktopShareTarget::writeFiles(root, place())) << name.toStdString();
        const QStringList args{QStringLiteral("a.txt"), QStringLiteral(".bashrc"), QStringLiteral("sub")};
        // The arguments are relative and resolve against the working folder given to send().
        EXPECT_EQ(send(args, dir.path()), 0);
        EXPECT_EQ(send(args, dir.path()), 0);
        const QStringList names =
            QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // The number goes before the extension, as in "a (2).txt". The leading dot of .bashrc
        // starts no extension, so there the number goes at the end, as it does for the folder.
        EXPECT_EQ(names, (QStringList{".bashrc", ".bashrc (2)", "a (2).txt", "a.txt", "sub", "sub (2)"}))
            << name.toStdString();
        // One byte is the "I" written above: the second copy of the folder has its content and is
        // not nested inside the first.
        EXPECT_EQ(QFile(root + QStringLiteral("/sub (2)/inner.txt")).size(), 1);
    }
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote is added, and the string is opened again.
    EXPECT_EQ(DesktopShareTarget::shSingleQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
}

} // namespace
} // namespace orbvane
