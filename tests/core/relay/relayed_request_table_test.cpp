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
    for (const char* target : targets) {
        const QString text = QString::fromUtf8(target);
        const auto url = RelayedRequestTable::localUrl(8080, text);
        ASSERT_TRUE(url) << target;
        EXPECT_EQ(url->toEncoded(), QUrl(QStringLiteral("http://127.0.0.1:8080") + text).toEncoded()) << target;
    }
}

TEST(RelayedRequestTable, TargetsThatNameAnotherPlaceAreRefused)
{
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
    EXPECT_FALSE(table.onBody(3, "ignored"));
    EXPECT_FALSE(table.onEnd(3));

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

} // namespace
} // namespace orbvane
