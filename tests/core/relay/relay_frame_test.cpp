/*
 * Checks the message layout shared by packFrame and unpackFrame: one type byte, a big-endian
 * four-byte id, then the payload, so five bytes are the shortest message that makes a frame.
 */
#include "core/relay/relay_frame.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

TEST(RelayFrame, PacksTypeBigEndianIdAndPayload)
{
    const QByteArray bytes = packFrame(RelayFrameType::responseBody, 0x01020304, "abc");
    // The literal is split after \x04 because a, b and c are hex digits and would extend the
    // escape.
    EXPECT_EQ(bytes, QByteArray("\x05\x01\x02\x03\x04"
                                "abc",
                                8));
    EXPECT_EQ(packFrame(RelayFrameType::requestEnd, 7), QByteArray("\x03\x00\x00\x00\x07", 5));
}

TEST(RelayFrame, UnpackRoundTripsAndKeepsUnknownTypes)
{
    const auto frame = unpackFrame(packFrame(RelayFrameType::p2pSignal, 0xFFFFFFFF, "{}"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, 10);
    EXPECT_EQ(frame->id, 0xFFFFFFFFu);
    EXPECT_EQ(frame->payload, "{}");

    // The id bytes 00 00 01 00 read as 256.
    const auto unknown = unpackFrame(QByteArray("\x63\x00\x00\x01\x00", 5));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->type, 0x63);
    EXPECT_EQ(unknown->id, 256u);
    EXPECT_TRUE(unknown->payload.isEmpty());
}

TEST(RelayFrame, ShortMessagesAreNoFrame)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\x01", 1), QByteArray("\x01\x00\x00\x00", 4)})
        EXPECT_FALSE(unpackFrame(bytes)) << bytes.size();
}

} // namespace
} // namespace orbvane
