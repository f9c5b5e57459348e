/*
 * Checks that a buffer with a limit of 8 bytes keeps a body of exactly 8 in memory and moves a
 * longer one, along with what it already held, into a file that goes away with the buffer.
 */
#include "core/relay/spill_buffer.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(SpillBuffer, SmallBodiesStayInMemory)
{
    SpillBuffer buffer(8);
    buffer.append("abc");
    buffer.append("");
    buffer.append("defgh");
    EXPECT_FALSE(buffer.spilled());
    EXPECT_EQ(buffer.size(), 8);
    EXPECT_EQ(buffer.reader()->readAll(), "abcdefgh");
}

TEST(SpillBuffer, ALargerBodyMovesWholeIntoAPrivateFileRemovedWithTheBuffer)
{
    QString path;
    {
        SpillBuffer buffer(8);
        buffer.append("abcdef");
        // 6 + 6 = 12 bytes passes the limit of 8, and the 2 bytes appended next must land behind
        // them in the same body.
        buffer.append("ghijkl");
        buffer.append("mn");
        ASSERT_TRUE(buffer.spilled());
        auto* reader = buffer.reader();
        // The cast holds only for a spilled buffer, so the check above is an ASSERT that ends the
        // test otherwise.
        path = static_cast<QFile*>(reader)->fileName();
        EXPECT_EQ(QFileInfo(path).permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        EXPECT_EQ(reader->readAll(), "abcdefghijklmn");
        // A second pass reads from the start again.
        EXPECT_EQ(buffer.reader()->readAll(), "abcdefghijklmn");
    }
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace orbvane
