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

void makeFileOfSize(const std::string& path, std::uint64_t size, char fill = 'o')
{
    std::ofstream(path, std::ios::binary) << fill;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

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

TEST(DaemonLog, MultiLineMessageIsOneEntry)
{
    SupportDir dir;
    DaemonLog log(dir.folder().runFd(), dir.paths().dataDir());
    log.append("singbox", "a\nb");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[singbox] a\nb"});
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
        bool oldKeptAsPrevious;
    };
    // "[t] " + 15 bytes + "\n" = 20 bytes
    const std::string fifteen = "fifteen bytes!!";
    const std::string fifteenCyrillic = "\xD0\xB6"
                                        "fifteen byte!"; // 15 bytes, 14 characters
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
    DaemonLog log(-1, "/nonexistent/orbvane/run");
    log.append("helper", "still here");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[helper] still here"});
}
