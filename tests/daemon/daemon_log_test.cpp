/*
 * Runs DaemonLog in a support folder that SupportDir provides and compares the two places an
 * append reaches: the lines held in memory and the file on disk. The tests cover the memory bound,
 * escaping, cutting of long entries, reopening, rotation by size and a folder that cannot be
 * written. Memory and file follow separate rules: clear() and the 400-line bound touch memory
 * alone, while rotation concerns the files.
 */
#include "daemon/daemon_log.h"

#include "tests/daemon/support/daemon_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace orbvane::daemon;
using orbvane::daemon::test::readFile;
using orbvane::daemon::test::SupportDir;

namespace {

// One byte is written and truncate() then stretches the file to the wanted size, so even 30 MiB
// needs no real writing. The temporary stream is closed before truncate() runs. A failed ASSERT
// leaves this helper only; the calling test goes on.
void makeFileOfSize(const std::string& path, std::uint64_t size, char fill = 'o')
{
    std::ofstream(path, std::ios::binary) << fill;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

// file_size() throws for a missing path, so a missing file is given as 0 and shows up as a plain
// size mismatch.
std::uint64_t sizeOf(const std::string& path)
{
    return std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
}

} // namespace

TEST(DaemonLog, MemoryKeepsTheLast400LinesAndClearLeavesTheFile)
{
    SupportDir dir;
    DaemonLog log(dir.folder().runFd(), dir.paths().dataDir());
    for (int i = 0; i < 401; ++i)
        log.append("helper", "line " + std::to_string(i));
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 400u);
    EXPECT_EQ(lines.front(), "[helper] line 1");
    EXPECT_EQ(lines.back(), "[helper] line 400");

    log.clear();
    EXPECT_TRUE(log.lines().empty());
    const std::string file = readFile(log.filePath());
    EXPECT_EQ(file.substr(0, 16), "[helper] line 0\n");
    EXPECT_NE(file.find("[helper] line 400\n"), std::string::npos);
}

TEST(DaemonLog, EveryEntryIsOneLineWithItsControlCharactersEscaped)
{
    struct Case {
        std::string message;
        std::string line;
    };
    // A line feed left as it is would let the second message begin a line of its own that looks
    // like the helper's. The fourth message needs its explicit length of 14, as a plain literal
    // would end at the NUL. A backslash already in the message is not doubled, and letters beyond
    // ASCII stay readable.
    const Case cases[] = {
        {"a\nb", "[singbox] a\\nb"},
        {"a\r\n[helper] forged", "[singbox] a\\r\\n[helper] forged"},
        {"tab\there", "[singbox] tab\\there"},
        {std::string("nul\0bell\a del\x7f", 14), "[singbox] nul\\x00bell\\x07 del\\x7f"},
        {"кириллица и \\ остаются", "[singbox] кириллица и \\ остаются"},
    };
    for (const auto& c : cases) {
        SupportDir dir;
        DaemonLog log(dir.folder().runFd(), dir.paths().dataDir());
        log.append("singbox", c.message);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(readFile(log.filePath()), c.line + "\n");
    }
}

TEST(DaemonLog, LongEntriesAreCutAtACharacterBoundary)
{
    SupportDir dir;
    DaemonLog log(dir.folder().runFd(), dir.paths().dataDir());
    // Two-byte letters after an odd prefix, so the limit falls inside one.
    std::string letters = "ы";
    while (letters.size() < (15u << 20))
        letters += "ж";
    log.append("x", letters);
    // Each line feed becomes two bytes when escaped, so 3000 of them make 6000: the limit applies
    // to the escaped text, not to the message as it came.
    log.append("x", std::string(3000, '\n'));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_LE(line.size(), DaemonLog::kMaxLineBytes);
        // The slack of four bytes leaves room for a cut that steps back to a whole character.
        EXPECT_GE(line.size(), DaemonLog::kMaxLineBytes - 4);
        EXPECT_TRUE(line.ends_with("…"));
    }
    EXPECT_EQ(lines[0].substr(0, 6), "[x] ы");
    // Whole letters only before the mark.
    const std::string body = lines[0].substr(6, lines[0].size() - 6 - std::string("…").size());
    // An odd count would mean that half of a two-byte letter was kept.
    EXPECT_EQ(body.size() % 2, 0u);
    for (std::size_t at = 0; at < body.size(); at += 2)
        EXPECT_EQ(body.substr(at, 2), "ж") << at;
    // The two extra bytes are the line feeds. The file must receive the cut lines too, not the 15
    // MiB message.
    EXPECT_EQ(std::filesystem::file_size(log.filePath()), lines[0].size() + lines[1].size() + 2);
}

TEST(DaemonLog, AppendsToWhatAFormerRunLeft)
{
    SupportDir dir;
    {
        DaemonLog first(dir.folder().runFd(), dir.paths().dataDir());
        first.append("helper", "one");
    }
    DaemonLog second(dir.folder().runFd(), dir.paths().dataDir());
    second.append("helper", "two");
    EXPECT_EQ(readFile(second.filePath()), "[helper] one\n[helper] two\n");
    // A new DaemonLog appends to the old file but does not load its lines into memory.
    EXPECT_EQ(second.lines().size(), 1u);
}

TEST(DaemonLog, Rotation)
{
    struct Case {
        const char* name;
        std::uint64_t existingSize;
        bool hadPrevious;
        std::string message; // the line written is "[t] " + message + "\n"
        bool rotates;
        // False with rotates set means the old file is thrown away and the earlier previous file
        // stays.
        bool oldKeptAsPrevious;
    };
    // "[t] " + 15 bytes + "\n" = 20 bytes
    const std::string fifteen = "fifteen bytes!!";
    const std::string fifteenCyrillic = "\xD0\xB6"
                                        "fifteen byte!"; // 15 bytes, 14 characters
    // The limit is 5 MiB, 5,242,880 bytes, and counts the line about to be written: 5,242,860 + 20
    // just fits. The Cyrillic case starts at 5,242,861 and reaches 5,242,881; counted as 19
    // characters it would wrongly fit.
    const Case cases[] = {
        {"exactly at the limit stays", 5'242'860, true, fifteen, false, false},
        {"one byte over rotates", 5'242'870, true, fifteen, true, true},
        {"multi-byte characters count as bytes", 5'242'861, false, fifteenCyrillic, true, true},
        {"a huge file is dropped", 30ull * 1024 * 1024, true, fifteen, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportDir dir;
        DaemonLog log(dir.folder().runFd(), dir.paths().dataDir());
        makeFileOfSize(log.filePath(), c.existingSize);
        if (c.hadPrevious)
            std::ofstream(log.previousFilePath()) << "older\n";
        log.append("t", c.message);
        const std::uint64_t lineSize = 4 + c.message.size() + 1;
        // Guards the sums in the table: a message of another length would move each case away from
        // the limit.
        ASSERT_EQ(lineSize, 20u);
        if (!c.rotates) {
            EXPECT_EQ(sizeOf(log.filePath()), c.existingSize + lineSize);
            EXPECT_EQ(readFile(log.previousFilePath()), "older\n");
            continue;
        }
        EXPECT_EQ(readFile(log.filePath()), "[t] " + c.message + "\n");
        if (c.oldKeptAsPrevious)
            EXPECT_EQ(sizeOf(log.previousFilePath()), c.existingSize);
        else
            EXPECT_EQ(readFile(log.previousFilePath()), "older\n");
        // Later lines go on in the new file.
        log.append("t", "next");
        EXPECT_EQ(readFile(log.filePath()), "[t] " + c.message + "\n[t] next\n");
    }
}

TEST(DaemonLog, UnwritableFolderKeepsMemoryLog)
{
    // With no usable descriptor the append must still return and keep its line in memory.
    DaemonLog log(-1, "/nonexistent/orbvane/run");
    log.append("helper", "still here");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[helper] still here"});
}
