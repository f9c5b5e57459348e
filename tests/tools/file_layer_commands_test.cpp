// The devtool's file-layer commands, run as a user would run them.
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

// The output stays as raw bytes because encrypted data passes through it; converting to text would
// damage it.
struct Outcome {
    int code;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end with the input on stdin. Closing the write channel is what signals end
// of input; without it, a program that reads stdin to the end would wait until the 60 second
// limit.
Outcome run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    p.waitForStarted();
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Expects the devtool binary in the same folder as the test executable, so the build has to place
// them together.
Outcome devtool(const QStringList& args, const QByteArray& input = {})
{
    return run(QCoreApplication::applicationDirPath() + "/orbvane-devtool", args, input);
}

} // namespace

TEST(FileLayerCommands, EncryptedOutputDecryptsWithOpenssl)
{
    // The length is no multiple of the 16-byte AES block: 100003 = 6250 * 16 + 3, so the last
    // block is partial. As 31 is odd, i * 31 cut to a byte runs through all 256 values, zero bytes
    // included.
    QByteArray plain(100003, '\0');
    for (int i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 31);
    const Outcome enc = devtool({"e2e", "enc", "--password", "пароль"}, plain);
    ASSERT_EQ(enc.code, 0) << enc.err.toStdString();
    // The extra 16 bytes are the counter block placed in front of the ciphertext. CTR mode adds no
    // padding, so the rest is as long as the input.
    ASSERT_EQ(enc.out.size(), plain.size() + 16);
    const Outcome key = devtool({"e2e", "key", "--password", "пароль"});
    // Derives the key a second time with OpenSSL's HKDF from the same password, salt and info.
    // OpenSSL prints upper-case hex with colons, so it is normalized before comparing.
    const Outcome kdf = run("openssl", {"kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt", "key:пароль",
                                        "-kdfopt", "salt:qubrel-kt-w9x3", "-kdfopt", "info:orbvane-e2e-v1", "HKDF"});
    EXPECT_EQ(key.out.trimmed(), kdf.out.trimmed().replace(":", "").toLower());
    // OpenSSL gets the first 16 bytes as the IV and the rest as ciphertext, which checks the file
    // layout as well as the cipher.
    const Outcome dec = run("openssl",
                            {"enc", "-d", "-aes-256-ctr", "-K", QString::fromLatin1(key.out.trimmed()), "-iv",
                             QString::fromLatin1(enc.out.left(16).toHex())},
                            enc.out.mid(16));
    EXPECT_EQ(dec.out, plain);
    EXPECT_EQ(devtool({"e2e", "dec", "--password", "пароль"}, enc.out).out, plain);
    EXPECT_NE(devtool({"e2e", "enc", "--password", ""}).code, 0);
}

TEST(FileLayerCommands, RescanKeepsVersionsUntilContentChanges)
{
    orbvane::test::TempDir root, state;
    const QString file = root.write("docs/a.txt", "one");
    // The state folder carries the index from one scan to the next; with a new one, the second
    // scan would have nothing to compare against.
    const QStringList scan{"index-scan", "--root", root.path(), "--device", "dA", "--state", state.path()};
    const json first = json::parse(devtool(scan).out.toStdString());
    const json firstEntry = first["files"][0];
    EXPECT_EQ(firstEntry[0], "docs/a.txt");

    // Leaves the access time alone and sets only the modification time, to 1577836800 seconds. The
    // index holds milliseconds, hence 1577836800000 in field 2 below.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1577836800, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.toUtf8().constData(), times, 0), 0);
    const json second = json::parse(devtool(scan).out.toStdString());
    // Field 4 maps device ids to counters. A new time with the same content leaves it alone,
    // though the version of the index as a whole still goes up by one.
    EXPECT_EQ(second["files"][0][4], firstEntry[4]);
    EXPECT_EQ(second["files"][0][2], 1577836800000);
    EXPECT_EQ(second["version"], first["version"].get<int>() + 1);

    root.write("docs/a.txt", "two!");
    const json third = json::parse(devtool(scan).out.toStdString());
    // Changed content raises the counter of dA, the device that scanned.
    EXPECT_GT(third["files"][0][4]["dA"].get<qint64>(), firstEntry[4]["dA"].get<qint64>());
}

// A folder that can be listed but not searched: its names are known, a stat
// of anything inside fails. What it holds must not be reported as deleted.
TEST(FileLayerCommands, UnsearchableFolderCausesNoTombstones)
{
    // Root reads past permissions; the scan then runs without that power.
    QStringList unprivileged;
    if (::geteuid() == 0) {
        if (QStandardPaths::findExecutable("setpriv").isEmpty())
            GTEST_SKIP() << "setpriv is needed to scan without the power to override permissions";
        // Dropping both capabilities from the bounding set means that the devtool, once executed
        // by setpriv, cannot regain them even as root. Folder permissions then apply to it.
        unprivileged = {"--bounding-set=-dac_override,-dac_read_search",
                        QCoreApplication::applicationDirPath() + "/orbvane-devtool"};
    }
    struct Case {
        const char* name;
        const char* inside;     // a file below the folder "d"
        bool deletionsRecorded; // whether the pass may record other deletions
    };
    // In both cases c.txt really is deleted. If only files sit in the closed folder, that deletion
    // is recorded; if a subfolder cannot be entered, the walk counts as broken off and records no
    // deletion at all.
    const Case cases[] = {
        {"files in the folder", "d/a.txt", true},
        {"a folder below it cannot be entered", "d/sub/b.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orbvane::test::TempDir root, state;
        root.write(c.inside, "kept");
        root.write("c.txt", "removed");
        const QStringList scan{"index-scan", "--root",  root.path(),  "--device",
                               "dA",         "--state", state.path(), "--dirs"};
        ASSERT_EQ(devtool(scan).code, 0);
        ASSERT_TRUE(QFile::remove(root.filePath("c.txt")));
        // Mode 0644 takes away the search bit but keeps read, so the names in d can be listed and
        // nothing in it can be opened. It is set back to 0755 right after the scan so that the
        // folder can be cleaned up.
        ASSERT_EQ(::chmod(root.filePath("d").toUtf8().constData(), 0644), 0);
        const Outcome second = unprivileged.isEmpty() ? devtool(scan) : run("setpriv", unprivileged + scan);
        ::chmod(root.filePath("d").toUtf8().constData(), 0755);
        ASSERT_EQ(second.code, 0) << second.err.toStdString();
        const json wire = json::parse(second.out.toStdString());
        std::map<std::string, int> deleted;
        // Field 0 of an entry is the path and field 5 its deleted flag.
        for (const json& e : wire["files"])
            deleted[e[0].get<std::string>()] = e[5].get<int>();
        for (const auto& [path, flag] : deleted) {
            if (path != "c.txt") {
                EXPECT_EQ(flag, 0) << path;
            }
        }
        // The file behind the closed folder must still be listed, not just lack a deletion mark;
        // the loop above would not notice a missing entry.
        EXPECT_EQ(deleted.count(c.inside), 1u);
        EXPECT_EQ(deleted["c.txt"], c.deletionsRecorded ? 1 : 0);
        // The warning is expected exactly when deletions were held back, so a user can tell why
        // c.txt is still shown as present.
        EXPECT_EQ(second.err.contains("Обход папки оборвался"), !c.deletionsRecorded) << second.err.toStdString();
    }
}

TEST(FileLayerCommands, TrashRoundTrip)
{
    orbvane::test::TempDir root;
    root.write("docs/report.pdf", "pdf");
    const Outcome moved =
        devtool({"--now", "1773500966000", "trash", "move", "--root", root.path(), "docs/report.pdf"});
    ASSERT_EQ(moved.code, 0) << moved.err.toStdString();
    // The fixed time is 14 March 2026, 15:09:26 UTC. The prefix stops after "2026031" because in
    // zones far east of UTC it is already the 15th, and both dates begin that way.
    EXPECT_TRUE(QString::fromUtf8(moved.out.trimmed()).startsWith("Корзина/docs/report~2026031"));
    // The path printed by the move is what restore takes, so the two commands can be chained in a
    // script.
    const Outcome restored =
        devtool({"trash", "restore", "--root", root.path(), QString::fromUtf8(moved.out.trimmed())});
    EXPECT_EQ(restored.out.trimmed(), "docs/report.pdf");
    EXPECT_EQ(root.read("docs/report.pdf"), "pdf");
    // Neither the root itself nor a path leading out of it may be moved to the trash. The read
    // that follows shows that the refusals left the file in place.
    EXPECT_NE(devtool({"trash", "move", "--root", root.path(), "."}).code, 0);
    EXPECT_NE(devtool({"trash", "move", "--root", root.path(), "../x"}).code, 0);
    EXPECT_EQ(root.read("docs/report.pdf"), "pdf");
    // The restore took the only item back out, so there is nothing left to purge.
    EXPECT_EQ(devtool({"trash", "purge", "--root", root.path(), "--days", "3"}).out.trimmed(), "purged 0");
}
