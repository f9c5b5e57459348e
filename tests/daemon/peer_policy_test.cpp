/*
 * Checks which user ids the daemon serves and when the file naming an extra one is believed. The
 * policy joins root, the daemon's own user, the id in the allowed-uid file and an optional id
 * passed by the caller. The file counts only if its content, mode, owner and type all pass;
 * otherwise it is read as if it named nobody.
 */
#include "daemon/peer_policy.h"

#include "tests/daemon/support/daemon_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orbvane::daemon;
using orbvane::daemon::test::SupportDir;

TEST(PeerPolicy, DaemonServesRootItselfAndTheAllowedUsers)
{
    SupportDir dir;
    const std::string file = dir.paths().allowedUidFile();
    // The mode of a new file depends on the umask, so it is set explicitly; a group-writable file
    // would be ignored and 1234 refused.
    std::ofstream(file) << "1234\n";
    ::chmod(file.c_str(), 0644);
    const PeerPolicy policy = PeerPolicy::forDaemon(dir.folder(), uid_t{777});
    EXPECT_TRUE(policy.allows(0));
    EXPECT_TRUE(policy.allows(::geteuid()));
    EXPECT_TRUE(policy.allows(1234));
    EXPECT_TRUE(policy.allows(777));
    EXPECT_FALSE(policy.allows(1235));
    // The same 1234 is refused here, so it was the file that let it in above.
    const SupportDir withoutFile;
    EXPECT_FALSE(PeerPolicy::forDaemon(withoutFile.folder(), std::nullopt).allows(1234));
}

TEST(PeerPolicy, AllowedUidFileIsTrustedOnlyWhenNobodyElseCanWriteIt)
{
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        std::optional<uid_t> expected;
    };
    // Modes 0664 and 0646 each add one foreign write bit to content that is otherwise good.
    // 99999999999 does not fit a 32-bit uid and must be refused, not cut down to some other user's
    // id.
    const Case cases[] = {
        {"plain uid", "501\n", 0644, 501},
        {"no line feed", "501", 0600, 501},
        {"windows line end", "501\r\n", 0644, 501},
        {"group-writable", "501\n", 0664, std::nullopt},
        {"world-writable", "501\n", 0646, std::nullopt},
        {"not a number", "admin\n", 0644, std::nullopt},
        {"signed", "+501\n", 0644, std::nullopt},
        {"negative", "-1\n", 0644, std::nullopt},
        {"too large", "99999999999\n", 0644, std::nullopt},
        {"empty", "", 0644, std::nullopt},
    };
    for (const auto& c : cases) {
        SupportDir dir;
        const std::string file = dir.paths().allowedUidFile();
        std::ofstream(file) << c.content;
        ::chmod(file.c_str(), c.mode);
        EXPECT_EQ(PeerPolicy::readAllowedUidFile(dir.folder().supportFd(), "allowed-uid"), c.expected) << c.name;
    }
}

TEST(PeerPolicy, AllowedUidFileOfAnotherOwnerOrLinkIsIgnored)
{
    SupportDir dir;
    const std::string target = dir.root() + "/target";
    std::ofstream(target) << "501\n";
    ::chmod(target.c_str(), 0644);
    const std::string link = dir.paths().allowedUidFile();
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(PeerPolicy::readAllowedUidFile(dir.folder().supportFd(), "allowed-uid"), std::nullopt);

    const int root = ::open(dir.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Read directly, the target is accepted, so the refusal above was due to the link alone.
    EXPECT_EQ(PeerPolicy::readAllowedUidFile(root, "target"), 501u);
    // Giving a file to another user takes root, so this part runs only then.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        EXPECT_EQ(PeerPolicy::readAllowedUidFile(root, "target"), std::nullopt);
    }
    ::close(root);

    // A FIFO never holds the daemon up.
    ASSERT_EQ(::unlink(link.c_str()), 0);
    // A plain open for reading would block until a writer came, and none does here, so a blocking
    // read would hang the test.
    ASSERT_EQ(::mkfifo(link.c_str(), 0644), 0);
    EXPECT_EQ(PeerPolicy::readAllowedUidFile(dir.folder().supportFd(), "allowed-uid"), std::nullopt);
}
