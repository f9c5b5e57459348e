/*
 * Checks the bridge that carries HTTP requests over a peer link. The client listens on a local
 * address, turns each request into numbered frames and builds the HTTP answer from the frames that
 * come back; the responder does the reverse against a local server. Two links joined inside the
 * process stand in for the network. The scripted tests play the far end by hand to see single
 * frames, and the last test runs client and responder together with large bodies.
 */
#include "core/net/http_client.h"
#include "core/relay/bridge_frames.h"
#include "core/relay/in_process_data_channel.h"
#include "core/relay/peer_bridge_client.h"
#include "core/relay/peer_bridge_responder.h"
#include "core/relay/relay_frame.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/run_task.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeHttpServer;
using test::runTask;

HttpClientResponse fetch(const QString& base, const QString& path, const QByteArray& method = "GET",
                         const QByteArray& body = {})
{
    HttpClient client;
    HttpClientRequest request{.method = method, .url = QUrl(base + path)};
    request.body = body;
    // With redirects off, the caller sees the bridge's own answer and not that of a followed
    // address.
    request.redirects = HttpRedirectPolicy::None;
    return runTask(client.send(std::move(request)));
}

TEST(PeerBridge, SplitsBodiesIntoFramesOfAtMost64KiB)
{
    const QList<QByteArray> chunks = splitBridgeChunks(QByteArray(150'000, 'b'));
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].size(), 65'536);
    EXPECT_EQ(chunks[1].size(), 65'536);
    // 150,000 bytes less two full chunks of 65,536 leave 18,928. An empty body gives no chunk at
    // all, not one empty chunk.
    EXPECT_EQ(chunks[2].size(), 18'928);
    EXPECT_TRUE(splitBridgeChunks({}).isEmpty());
}

// The client over a link whose far end the test plays by hand.
class BridgeClientAgainstScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = runTask(client.start());
        // Records what the client sends and runs the script on frame type 3, which comes after the
        // head (1) and the body (2). By then the request is complete, so the script can answer it
        // under the same id.
        QObject::connect(&far, &WebRtcPeerLink::received, [this](const QByteArray& message) {
            const auto frame = unpackFrame(message);
            ASSERT_TRUE(frame);
            frames.append(*frame);
            if (frame->type == 3 && script)
                script(frame->id);
        });
    }
    void TearDown() override { runTask(client.stop()); }

    // The order of these members matters: the links use the channels and the client uses its link,
    // so they are built in this order and destroyed in reverse.
    InProcessDataChannel::Pair channels = InProcessDataChannel::create();
    WebRtcPeerLink near{*channels.first};
    WebRtcPeerLink far{*channels.second};
    PeerBridgeClient client{near};
    QString base;
    QList<RelayFrame> frames;
    std::function<void(quint32)> script;
};

TEST_F(BridgeClientAgainstScript, NumbersRequestsFromOneAndDropsHopHeaders)
{
    script = [this](quint32 id) {
        // The head gives no status, and the client then answers 200. The false length of 999 must
        // not reach the caller, because the body has three bytes.
        far.send(packFrame(RelayFrameType::responseHead, id, R"({"headers":{"Content-Length":"999","X-A":"1"}})"));
        far.send(packFrame(RelayFrameType::responseBody, id, "abc"));
        far.send(packFrame(RelayFrameType::responseEnd, id));
    };
    for (int i = 0; i < 3; ++i) {
        const HttpClientResponse answer = fetch(base, "f?x=1", "PUT", "body");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "abc");
        EXPECT_EQ(answer.headers.value("X-A"), "1");
        EXPECT_NE(answer.headers.value("Content-Length"), "999");
    }
    QList<quint32> headIds;
    for (const RelayFrame& frame : frames)
        if (frame.type == 1)
            headIds.append(frame.id);
    // The ids go up by one per request on the same link, which lets answers be matched to their
    // requests.
    EXPECT_EQ(headIds, (QList<quint32>{1, 2, 3}));
    const auto head = nlohmann::json::parse(frames[0].payload.toStdString());
    EXPECT_EQ(head["method"], "PUT");
    EXPECT_EQ(head["path"], "/f?x=1");
    EXPECT_FALSE(head.contains("prefix"));
    // Header names are compared in lower case because HTTP doesn't distinguish case in them.
    for (const auto& [name, value] : head["headers"].items())
        EXPECT_NE(QByteArray::fromStdString(name).toLower(), "host");
    EXPECT_EQ(frames[1].type, 2);
    EXPECT_EQ(frames[1].payload, "body");
}

TEST_F(BridgeClientAgainstScript, ErrorsAndAClosedLinkAnswer502)
{
    // The error text travels as UTF-8 and becomes the body of the 502; letters outside ASCII show
    // that it isn't damaged on the way.
    script = [this](quint32 id) { far.send(packFrame(RelayFrameType::responseError, id, "диск недоступен")); };
    HttpClientResponse answer = fetch(base, "a");
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(QString::fromUtf8(answer.body), "диск недоступен");

    // Closing the link while a request waits must end that request with an answer, not leave it
    // hanging. The request after it finds the link already closed and gets the same text.
    script = [this](quint32) { far.close(); };
    answer = fetch(base, "b");
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(QString::fromUtf8(answer.body), PeerBridgeClient::kLinkClosed);
    answer = fetch(base, "c");
    EXPECT_EQ(answer.status, 502);
    EXPECT_EQ(QString::fromUtf8(answer.body), PeerBridgeClient::kLinkClosed);
}

TEST(PeerBridge, ClientAndResponderCarryRequestsBothWays)
{
    FakeHttpServer local;
    local.on("PUT", "/up", FakeHttpReply{.status = 201, .headers = {{"ETag", "\"e1\""}}});
    // The recording limit must exceed the 20 MiB upload, or the full comparison of the body below
    // couldn't work.
    local.setBodyRecordLimit(64 * 1024 * 1024);
    // The 17 extra bytes make the size uneven: 20 MiB is 320 full chunks of 64 KiB, so a short
    // last chunk follows.
    const QByteArray download(20 * 1024 * 1024 + 17, 'd');
    local.on("GET", "/big", FakeHttpReply{.status = 200, .body = download});
    auto [near, far] = InProcessDataChannel::create(50'000'000);
    WebRtcPeerLink clientLink(*near);
    WebRtcPeerLink responderLink(*far);
    HttpClient http;
    PeerBridgeResponder responder(responderLink, local.port(), http);
    responder.start();
    PeerBridgeClient client(clientLink);
    const QString base = runTask(client.start());

    // Both ways larger than the link's queue limit: client and responder
    // must pause their sources rather than overrun the link.
    const QByteArray upload(20 * 1024 * 1024 + 5, 'u');
    HttpClientResponse answer = fetch(base, "up", "PUT", upload);
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.headers.value("ETag"), "\"e1\"");
    ASSERT_EQ(local.requests().size(), 1);
    EXPECT_EQ(local.requests()[0].bodySize, upload.size());
    EXPECT_EQ(local.requests()[0].body, upload);

    answer = fetch(base, "big");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.size(), download.size());
    // Compared as a plain truth value so that a failure doesn't print 20 MiB twice.
    EXPECT_TRUE(answer.body == download);
    EXPECT_FALSE(clientLink.isClosed());
    runTask(client.stop());
    runTask(responder.stop());
}

} // namespace
} // namespace orbvane
