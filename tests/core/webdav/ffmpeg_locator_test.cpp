#include "core/media/ffmpeg_locator.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(FfmpegLocator, SearchesOnlyAbsoluteTrustedPlaces)
{
    const auto candidates = FfmpegLocator::candidates();
    ASSERT_FALSE(candidates.isEmpty());
    for (const auto& path : candidates)
        EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
    // Order is priority, as the first usable path wins: the copy beside the application leads and
    // these three system paths close the list.
    EXPECT_EQ(candidates.mid(candidates.size() - 3),
              (QStringList{"/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg"}));
    EXPECT_EQ(candidates.first(), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../Resources/bin/ffmpeg"));
}

TEST(FfmpegLocator, TakesTheFirstExecutableAndIgnoresRelativePaths)
{
    test::TempDir dir;
    const QString plain = dir.write("plain/ffmpeg", "not executable");
    const QString tool = dir.write("tool/ffmpeg", "#!/bin/sh\n");
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString relative = QStringLiteral("third_party/ffmpeg/macos-universal/ffmpeg");
    const QString previous = QDir::currentPath();
    // The relative path now names an executable file, so only its being relative can rule it out.
    QDir::setCurrent(dir.path());
    dir.write(relative, "#!/bin/sh\n");
    QFile::setPermissions(dir.filePath(relative), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    EXPECT_EQ(FfmpegLocator::firstExisting({relative, dir.filePath("missing"), plain, tool}), tool);
    // A folder is no match either, though folders normally carry the execute bit.
    EXPECT_EQ(FfmpegLocator::firstExisting({relative, dir.path()}), std::nullopt);
    // The current folder belongs to the whole process, so later tests need it put back.
    QDir::setCurrent(previous);
}

} // namespace
} // namespace orbvane
