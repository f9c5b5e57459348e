// What a hostile relay (to the relay agent) or a hostile bridge peer (to the
// bridge responder) may send in request frames: targets that name another
// server, fields that would smuggle lines into the local request, and more
// requests and bodies than the device should hold. Both ends get the same
// frames and must answer them the same way.
#include "core/net/http_client.h"
#include "core/relay/in_process_data_channel.h"
#include "core/relay/peer_bridge_responder.h"
#include "core/relay/relay_frame.h"
#include "core/relay/remote_access_agent.h"
#include "core/util/manual_timer_source.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_relay.h"
#include "tests/support/run_task.h"

#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

namespace orbvane {
namespace {

using test::FakeHttpReply;
using test::FakeHttpServer;

// The far end of an agent or a responder, played by the test.
class FarEnd {
public:
    virtual ~FarEnd() = default;
    virtual void send(RelayFrameType type, quint32 id, const QByteArray& payload = {}) = 0;
    virtual QList<QByteArray> received() const = 0;

    // The frames answered for `id` so far.
    QList<RelayFrame> answersTo(quint32 id) const
    {
        QList<RelayFrame> frames;
        for (const QByteArray& message : received()) {
            const auto frame = unpackFrame(message);
            if (frame && frame->id == id)
                frames.append(*frame);
        }
        return frames;
    }
    bool answered(quint32 id, RelayFrameType type) const
    {
        const auto frames = answersTo(id);
        return std::any_of(frames.begin(), frames.end(),
                           [type](const RelayFrame& f) { return f.type == quint8(type); });
    }
};

// A relay in front of a read-only share agent that puts the slot's own
// credentials on what it replays: what a hostile relay is after.
class RelayEnd : public FarEnd {
public:
    RelayEnd(quint16 localPort, RelayedRequestLimits limits)
    {
        EXPECT_TRUE(_relay.listen());
        RemoteAccessAgentConfig config{.deviceKey = "folder", .boundPort = localPort, .token = "S"};
        config.relays = {_relay.host()};
        config.onRelay = [](const QString&) {};
        config.authUser = "owner";
        config.authPass = "slot-password";
        config.baseSubpath = "shared";
        config.readOnly = true;
        config.share = true;
        config.requestLimits = limits;
        _agent = std::make_unique<RemoteAccessAgent>(config, RemoteAccessAgent::Services{_clock, _timers, _fd, _http});
        _agent->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return _agent->isConnected() && _relay.agents().size() == 1; }, 10'000));
    }
    ~RelayEnd() override { test::runTask(_agent->stop()); }

    void send(RelayFrameType type, quint32 id, const QByteArray& payload) override
    {
        _relay.agents().value(0)->sendBinaryMessage(packFrame(type, id, payload));
    }
    QList<QByteArray> received() const override { return _relay.received(); }

private:
    test::FakeRelay _relay;
    ManualClock _clock{1'000'000};
    ManualTimerSource _timers{_clock};
    FdExhaustion _fd;
    HttpClient _http;
    std::unique_ptr<RemoteAccessAgent> _agent;
};

class BridgeEnd : public FarEnd {
public:
    BridgeEnd(quint16 localPort, RelayedRequestLimits limits) : _responder(_responderLink, localPort, _http, limits)
    {
        _responder.start();
        QObject::connect(&_peerLink, &WebRtcPeerLink::received, &_peerLink,
                         [this](const QByteArray& message) { _received.append(message); });
    }
    ~BridgeEnd() override { test::runTask(_responder.stop()); }

    void send(RelayFrameType type, quint32 id, const QByteArray& payload) override
    {
        _peerLink.send(packFrame(type, id, payload));
    }
    QList<QByteArray> received() const override { return _received; }

private:
    InProcessDataChannel::Pair _channels = InProcessDataChannel::create();
    WebRtcPeerLink _peerLink{*_channels.first};
    WebRtcPeerLink _responderLink{*_channels.second};
    HttpClient _http;
    PeerBridgeResponder _responder;
    QList<QByteArray> _received;
};

enum class End { Agent, Responder };

class HostileFrames : public ::testing::TestWithParam<End> {
protected:
    std::unique_ptr<FarEnd> farEnd(RelayedRequestLimits limits = {})
    {
        if (GetParam() == End::Agent)
            return std::make_unique<RelayEnd>(local.port(), limits);
        return std::make_unique<BridgeEnd>(local.port(), limits);
    }

    FakeHttpServer local;
    // Another server on this machine that a hostile target aims at.
    FakeHttpServer elsewhere;
};

// Each head is refused with a responseError and reaches no server: not
// the local one, not the one its target names. "%P" stands for the port of
// the other server.
TEST_P(HostileFrames, RefusedHeadsReachNoServer)
{
    local.on("GET", "/f", FakeHttpReply{.status = 200, .body = "local"});
    elsewhere.on("GET", "/x", FakeHttpReply{.status = 200, .body = "elsewhere"});
    const char* heads[] = {
        R"({"path":"@127.0.0.1:%P/x"})",
        R"({"path":"//127.0.0.1:%P/x"})",
        R"({"path":"http://127.0.0.1:%P/x"})",
        R"({"path":"x"})",
        R"({"path":"/f\r\nHost: 127.0.0.1:%P"})",
        R"({"path":"/f","headers":{"X-A":"a\r\nX-Orbvane-Base: ."}})",
        R"({"path":"/f","headers":{"X-A":"a\nX-Orbvane-Readonly: 0"}})",
        R"({"path":"/f","headers":{"X-A":"a\rb"}})",
        R"({"path":"/f","headers":{"X-A":"a\u0000b"}})",
        R"({"path":"/f","headers":{"X-A\r\nX-Orbvane-Base: .":"1"}})",
        R"({"path":"/f","headers":{"X A":"1"}})",
        R"({"path":"/f","headers":{"":"1"}})",
        R"({"method":"GET /x HTTP/1.1\r\nHost: 127.0.0.1:%P\r\nX:","path":"/f"})",
        R"({"path":"/f","prefix":"/p\r\nX-Orbvane-Readonly: 0"})",
    };
    const auto end = farEnd();
    quint32 id = 1;
    for (const char* head : heads) {
        const QByteArray payload = QByteArray(head).replace("%P", QByteArray::number(elsewhere.port()));
        end->send(RelayFrameType::requestHead, id, payload);
        end->send(RelayFrameType::requestBody, id, "body");
        end->send(RelayFrameType::requestEnd, id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return end->answered(id, RelayFrameType::responseError); }, 10'000)) << head;
        EXPECT_EQ(end->answersTo(id).size(), 1) << head;
        ++id;
    }
    // The same way still works for a sound request.
    end->send(RelayFrameType::requestHead, id, R"({"path":"/f","headers":{"X-A":"a\tb"}})");
    end->send(RelayFrameType::requestEnd, id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return end->answered(id, RelayFrameType::responseEnd); }, 10'000));
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    ASSERT_EQ(local.requests().size(), 1);
    EXPECT_EQ(local.requests()[0].target, "/f");
}

// Requests are held from their head to their replay's end up to a cap, and
// each body up to its own: what lies beyond is answered with an error and
// dropped, with the frames that still come for it.
TEST_P(HostileFrames, OpenRequestsAndBodiesAreCapped)
{
    local.on("PUT", "/f", FakeHttpReply{.status = 201});
    const auto end = farEnd({.maxOpen = 2, .maxBodyBytes = 8});
    end->send(RelayFrameType::requestHead, 1, R"({"method":"PUT","path":"/f"})");
    end->send(RelayFrameType::requestHead, 2, R"({"method":"PUT","path":"/f"})");
    end->send(RelayFrameType::requestHead, 3, R"({"method":"PUT","path":"/f"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return end->answered(3, RelayFrameType::responseError); }, 10'000));
    end->send(RelayFrameType::requestBody, 1, "123456789");
    end->send(RelayFrameType::requestEnd, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return end->answered(1, RelayFrameType::responseError); }, 10'000));
    // The place of the dropped request is free again.
    end->send(RelayFrameType::requestHead, 4, R"({"method":"PUT","path":"/f"})");
    for (const quint32 id : {2u, 4u}) {
        end->send(RelayFrameType::requestBody, id, "12345678");
        end->send(RelayFrameType::requestEnd, id);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return end->answered(2, RelayFrameType::responseEnd) && end->answered(4, RelayFrameType::responseEnd); },
        10'000));
    ASSERT_EQ(local.requests().size(), 2);
    for (const auto& request : local.requests())
        EXPECT_EQ(request.body, "12345678");
    // Finished replays give their places back.
    for (const quint32 id : {5u, 6u, 7u})
        end->send(RelayFrameType::requestHead, id, R"({"path":"/f"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return end->answered(7, RelayFrameType::responseError); }, 10'000));
    EXPECT_TRUE(end->answersTo(5).isEmpty());
    EXPECT_TRUE(end->answersTo(6).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(AgentAndResponder, HostileFrames, ::testing::Values(End::Agent, End::Responder),
                         [](const auto& info) { return info.param == End::Agent ? "Agent" : "Responder"; });

} // namespace
} // namespace orbvane
