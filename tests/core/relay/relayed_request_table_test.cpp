/*
 * Covers the bookkeeping for requests that reach an agent in pieces. localUrl turns a target into
 * an address on the bound port or refuses it. After that onHead opens a request, onBody collects
 * its bytes and onEnd hands it over for replay. The object onEnd returns keeps counting against
 * the limits until it is destroyed, so several tests hold it and reset it on purpose. dropStalled
 * clears requests whose frames have stopped coming.
 */
#include "core/relay/relayed_request_table.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// ---- targets

// Targets that clients really send keep the form the local server saw
// when the URL was the origin and the target joined as text.
TEST(RelayedRequestTable, OriginFormTargetsKeepTheirBytes)
{
    const char* targets[] = {
        "/",
        "/f?x=1",
        "/a%2Fb?x=%26&y=1",
        "/%D0%A4%D0%BE/f.txt",
        "/?syncindex=1&iv=2",
        "/x?",
        "/a b",
        "/@127.0.0.1:9/x",
        "/Фото",
    };
    // Comparing encoded bytes shows that localUrl neither decodes %2F or %26 nor drops a bare "?".
    // The "@" target is harmless to the host here, because the slash before it has already ended
    // the authority.
    for (const char* target : targets) {
        const QString text = QString::fromUtf8(target);
        const auto url = RelayedRequestTable::localUrl(8080, text);
        ASSERT_TRUE(url) << target;
        EXPECT_EQ(url->toEncoded(), QUrl(QStringLiteral("http://127.0.0.1:8080") + text).toEncoded()) << target;
    }
}

TEST(RelayedRequestTable, TargetsThatNameAnotherPlaceAreRefused)
{
    // A target must begin with exactly one slash and hold no control characters. Without the
    // slash, "@" or ":" would alter the authority when joined to the origin, and "//" starts an
    // authority of its own.
    const char* targets[] = {
        "@127.0.0.1:9/x", "//127.0.0.1:9/x", "http://127.0.0.1:9/x", ":9/x", "x", "", "/f\r\nHost: evil", "/f\tg",
    };
    for (const char* target : targets)
        EXPECT_FALSE(RelayedRequestTable::localUrl(8080, QString::fromUtf8(target))) << target;
}

// ---- limits

TEST(RelayedRequestTable, OpenRequestsAreCappedUntilTheirReplaysEnd)
{
    RelayedRequestTable table(8080, {.maxOpen = 2, .maxBodyBytes = 1024});
    EXPECT_EQ(table.onHead(1, R"({"path":"/a"})").verdict, RelayedRequestTable::HeadVerdict::Accepted);
    EXPECT_EQ(table.onHead(2, R"({"path":"/b"})").verdict, RelayedRequestTable::HeadVerdict::Accepted);
    EXPECT_EQ(table.onHead(3, R"({"path":"/c"})").verdict, RelayedRequestTable::HeadVerdict::Refused);
    // A head repeating an id takes the old request's place, not a new one.
    EXPECT_EQ(table.onHead(2, R"({"path":"/b2"})").verdict, RelayedRequestTable::HeadVerdict::Accepted);
    // onBody returns true only for the frame that makes the table drop a request, so a frame for
    // an unknown id gives false.
    EXPECT_FALSE(table.onBody(3, "ignored"));
    EXPECT_FALSE(table.onEnd(3));

    // Request 1 has ended but its replay is held, so with request 2 both places are still taken
    // and id 4 has to wait for the reset.
    auto replaying = table.onEnd(1);
    ASSERT_TRUE(replaying);
    EXPECT_EQ(replaying->url.path(), "/a");
    EXPECT_EQ(table.onHead(4, R"({"path":"/d"})").verdict, RelayedRequestTable::HeadVerdict::Refused);
    replaying.reset();
    EXPECT_EQ(table.open(), 1);
    EXPECT_EQ(table.onHead(4, R"({"path":"/d"})").verdict, RelayedRequestTable::HeadVerdict::Accepted);
    table.clear();
    EXPECT_EQ(table.open(), 0);
}

TEST(RelayedRequestTable, ABodyPastItsCapDropsTheRequestAndWhatFollows)
{
    RelayedRequestTable table(8080, {.maxOpen = 4, .maxBodyBytes = 8});
    ASSERT_EQ(table.onHead(1, R"({"method":"PUT","path":"/f"})").verdict, RelayedRequestTable::HeadVerdict::Accepted);
    // Exactly 8 bytes fit; the ninth drops the request. True is reported once, so the caller can
    // be told once, and later frames for that id are ignored.
    EXPECT_FALSE(table.onBody(1, "12345678"));
    EXPECT_TRUE(table.onBody(1, "9"));
    EXPECT_EQ(table.open(), 0);
    EXPECT_FALSE(table.onBody(1, "more"));
    EXPECT_FALSE(table.onEnd(1));

    ASSERT_EQ(table.onHead(2, R"({"method":"PUT","path":"/g"})").verdict, RelayedRequestTable::HeadVerdict::Accepted);
    EXPECT_FALSE(table.onBody(2, "12345678"));
    const auto request = table.onEnd(2);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body->size(), 8);
}

TEST(RelayedRequestTable, BodiesHeldAtOnceAreCappedUntilTheirReplaysEnd)
{
    RelayedRequestTable table(8080, {.maxOpen = 8, .maxBodyBytes = 8, .maxHeldBytes = 10});
    for (const quint32 id : {1u, 2u, 3u})
        ASSERT_EQ(table.onHead(id, R"({"method":"PUT","path":"/f"})").verdict,
                  RelayedRequestTable::HeadVerdict::Accepted);
    EXPECT_FALSE(table.onBody(1, "123456"));
    EXPECT_FALSE(table.onBody(2, "1234"));
    EXPECT_EQ(table.held(), 10);
    // Six and four bytes fill the limit of 10, so one more would make 11. The request that asked
    // for it is dropped, not the larger one.
    EXPECT_TRUE(table.onBody(2, "5")) << "past what all bodies together may hold";
    EXPECT_EQ(table.held(), 6) << "the dropped request's bytes are given back";
    EXPECT_FALSE(table.onEnd(2));

    auto replaying = table.onEnd(1);
    ASSERT_TRUE(replaying);
    // The replay still holds 6 bytes, and 5 more would make 11, although 5 is within the limit for
    // a single body.
    EXPECT_TRUE(table.onBody(3, "12345")) << "a body being replayed still takes its room";
    replaying.reset();
    EXPECT_EQ(table.held(), 0);
    ASSERT_EQ(table.onHead(4, R"({"method":"PUT","path":"/f"})").verdict, RelayedRequestTable::HeadVerdict::Accepted);
    EXPECT_FALSE(table.onBody(4, "12345678"));
}

TEST(RelayedRequestTable, ABodyWithNoFrameForAWholePeriodIsDropped)
{
    RelayedRequestTable table(8080);
    for (const quint32 id : {1u, 2u, 3u})
        ASSERT_EQ(table.onHead(id, R"({"method":"PUT","path":"/f"})").verdict,
                  RelayedRequestTable::HeadVerdict::Accepted);
    EXPECT_FALSE(table.onBody(1, "spilled to disk"));
    // The heads count as frames, so request 3 is spared without any body. The call also starts the
    // next period.
    EXPECT_TRUE(table.dropStalled().empty()) << "every request had a frame in this period";
    EXPECT_FALSE(table.onBody(2, "steady"));
    // Request 1 sent its body before the previous call, so only request 2 had a frame in this
    // period.
    EXPECT_EQ(table.dropStalled(), (std::vector<quint32>{1, 3}));
    EXPECT_EQ(table.open(), 1);
    EXPECT_EQ(table.held(), 6);
    EXPECT_FALSE(table.onBody(1, "late")) << "frames of a dropped request are ignored";
    EXPECT_FALSE(table.onEnd(1));
    EXPECT_EQ(table.dropStalled(), (std::vector<quint32>{2}));
    EXPECT_EQ(table.open(), 0);
    EXPECT_EQ(table.held(), 0);
}

} // namespace
} // namespace orbvane
