/*
 * Checks the default install locations, and that SupportFolder::open creates the folders a
 * DaemonPaths names.
 */
#include "daemon/daemon_paths.h"
#include "daemon/support_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using orbvane::daemon::DaemonPaths;

TEST(DaemonPaths, DefaultsAreTheInstalledLocations)
{
    DaemonPaths paths;
    EXPECT_EQ(paths.binDir(), "/Library/Application Support/HalvoraConnect/bin");
    EXPECT_EQ(paths.dataDir(), "/Library/Application Support/HalvoraConnect/run");
    EXPECT_EQ(paths.socketPath(), "/Library/Application Support/HalvoraConnect/helper.sock");
}

TEST(DaemonPaths, EnsureDirsCreatesOwnerOnlyRunFolder)
{
    // mkdtemp() writes the final name into this array, so it cannot be a constant.
    char tmpl[] = "/tmp/orbvane-paths-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // "support" does not exist yet; open() has to create it as well.
    DaemonPaths paths{std::string(tmpl) + "/support"};
    std::string error;
    EXPECT_TRUE(orbvane::daemon::SupportFolder::open(paths, error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(paths.dataDir().c_str(), &st), 0);
    // The mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_directory(paths.binDir()));
    std::filesystem::remove_all(tmpl);
}
