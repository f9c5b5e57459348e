/*
 * Drives a running WebDAV server over loopback connections and pins the order in which it judges a
 * request: the slot addressed first, then the login, then whether the method may be used. Several
 * tests change server->config() while the server runs and expect the next request to obey.
 * anonymous() sends no credentials and request() adds the right ones, so the pair shows how far a
 * request got before it was turned away. The last test builds its own servers to check how start()
 * chooses a port.
 */
#include "core/concurrency/executors.h"
#include "tests/core/webdav/webdav_test_fixture.h"

#include <QTcpServer>

namespace orbvane::test {
namespace {

class WebDavPipeline : public WebDavFixture {};

TEST_F(WebDavPipeline, OtherSlotAnswers404WithOwnIdentityBeforeAuthentication)
{
    server->config().slotIdentity = "tok/dev1";
    // The value carries spaces at both ends, and the answer names the server's own slot, not the
    // one asked for. Getting 404 instead of 401 shows that the slot is judged before the login.
    const auto other = anonymous("GET", "/", {{"X-Orbvane-Slot-Addr", " tok/dev2 "}});
    EXPECT_EQ(other.status, 404);
    EXPECT_EQ(other.header("X-Orbvane-Slot"), "tok/dev1");
    EXPECT_TRUE(other.body.isEmpty());
    // A matching slot only lets the request go on, so the missing login is what answers now.
    EXPECT_EQ(anonymous("GET", "/", {{"X-Orbvane-Slot-Addr", "tok/dev1"}}).status, 401);
    // An empty slot header counts as none given.
    EXPECT_EQ(anonymous("GET", "/", {{"X-Orbvane-Slot-Addr", ""}}).status, 401);
    server->config().slotIdentity.clear();
    // With no identity configured there is nothing to compare, so a foreign slot no longer gives
    // 404.
    EXPECT_EQ(anonymous("GET", "/", {{"X-Orbvane-Slot-Addr", "tok/dev2"}}).status, 401);
}

TEST_F(WebDavPipeline, Authentication)
{
    const struct {
        const char* name;
        QByteArray value;
        int status;
    } cases[] = {
        {"missing", {}, 401},
        {"other scheme", "Bearer abc", 401},
        {"not base64", "Basic !!!", 401},
        {"no colon", "Basic " + QByteArray("user").toBase64(), 401},
        {"wrong password", basicAuth("user", "secret"), 401},
        {"wrong user", basicAuth("User", QStringLiteral("sécret").toUtf8()), 401},
        {"not utf-8",
         "Basic " + QByteArray("user:s\xe9"
                               "cret")
                        .toBase64(),
         401},
        // The decoder would keep the dangling byte for more input and
        // compare the rest: the right password with a byte too many.
        {"ends in an incomplete sequence", basicAuth("user", QStringLiteral("sécret").toUtf8() + "\xc3"), 401},
        {"ends in a cut three-byte sequence", basicAuth("user", QStringLiteral("sécret").toUtf8() + "\xe2\x82"), 401},
        {"right", basicAuth("user", QStringLiteral("sécret").toUtf8()), 207},
    };
    for (const auto& c : cases) {
        Headers headers{{"Depth", "0"}};
        // The "missing" case has an empty value and must send no Authorization field at all,
        // rather than an empty one.
        if (!c.value.isEmpty())
            headers.append({"Authorization", c.value});
        const auto answer = anonymous("PROPFIND", "/", headers);
        EXPECT_EQ(answer.status, c.status) << c.name;
        if (c.status == 401) {
            // Each refusal repeats the same challenge and an empty body, so a client cannot tell a
            // wrong user from a wrong password or a malformed header.
            EXPECT_EQ(answer.header("www-authenticate"), R"(Basic realm="Orbvane Files")") << c.name;
            EXPECT_TRUE(answer.body.isEmpty()) << c.name;
        }
    }
}

TEST_F(WebDavPipeline, ReadOnlyRefusesWritesAndUnknownMethodsAre405)
{
    dir.write("share/f.txt", "x");
    const QByteArray writes[] = {"PUT", "MKCOL", "DELETE", "MOVE", "COPY", "PROPPATCH"};
    // The header makes this one request read-only while the server's own setting is still off.
    for (const auto& method : writes)
        EXPECT_EQ(request(method, "/f.txt", {{"X-Orbvane-Readonly", "1"}}).status, 403) << method.toStdString();
    server->config().readOnly = true;
    for (const auto& method : writes)
        EXPECT_EQ(request(method, "/f.txt").status, 403) << method.toStdString();
    EXPECT_EQ(request("GET", "/f.txt").status, 200);
    EXPECT_EQ(request("PROPFIND", "/f.txt").status, 207);
    server->config().readOnly = false;
    // The same COPY got 403 while read-only was on. It is 405 only now, so the read-only check
    // comes before the check for supported methods.
    EXPECT_EQ(request("COPY", "/f.txt", {{"Destination", "/g.txt"}}).status, 405);
    EXPECT_EQ(request("POST", "/f.txt").status, 405);
    EXPECT_EQ(request("PATCH", "/f.txt").status, 405);
    EXPECT_EQ(dir.read("share/f.txt"), "x");
}

TEST_F(WebDavPipeline, MethodsTheParserDoesNotKnowAnswer405AfterSlotAndLogin)
{
    server->config().slotIdentity = "tok/dev1";
    EXPECT_EQ(anonymous("FOO", "/", {{"X-Orbvane-Slot-Addr", "tok/dev2"}}).status, 404);
    EXPECT_EQ(anonymous("FOO", "/").status, 401);
    EXPECT_EQ(request("FOO", "/").status, 405);
    EXPECT_EQ(request("FOO", "/", {{"X-Orbvane-Slot-Addr", "tok/dev1"}}).status, 405);
    EXPECT_EQ(request("propfind", "/").status, 405) << "methods are case-sensitive";
    RawHttpResponse garbage;
    // Written by hand because the request line itself is malformed: "(" may not appear in an HTTP
    // method. That is a 400, while a well-formed but unknown name such as FOO reaches the slot and
    // login checks and ends as 405.
    runBlockingClient(port(), [&](QTcpSocket& socket) {
        socket.write("FO(O / HTTP/1.1\r\nHost: x\r\n\r\n");
        garbage = readRawResponse(socket);
    });
    EXPECT_EQ(garbage.status, 400);
}

TEST_F(WebDavPipeline, OptionsAdvertisesTheMethods)
{
    const auto answer = request("OPTIONS", "/");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("DAV"), "1, 2");
    // COPY is missing here, which agrees with the 405 it gets on a writable server.
    EXPECT_EQ(answer.header("Allow"),
              "OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, PROPPATCH, MKCOL, MOVE, LOCK, UNLOCK");
    EXPECT_EQ(answer.header("MS-Author-Via"), "DAV");
    EXPECT_EQ(answer.header("Content-Length"), "0");
}

// Occupies 32 consecutive loopback ports and gives the first, or 0.
quint16 occupyPortRun(std::vector<std::unique_ptr<QTcpServer>>& busy)
{
    // The step of 97 is wider than a run of 32, so no port is tried twice. The bases stay below
    // 60000, so neither base + 32 nor the next step can overflow quint16.
    for (quint16 base = 31000; base < 60000; base += 97) {
        busy.clear();
        for (quint16 port = base; port < base + 32; ++port) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, port))
                break;
            busy.push_back(std::move(server));
        }
        // A failed listen() leaves the inner loop early, so a full count means that the whole run
        // is held. Otherwise the next round drops the partial run and starts from a new base.
        if (busy.size() == 32)
            return base;
    }
    busy.clear();
    return 0;
}

TEST(WebDavServerBind, MovesPastBusyPortsAndFailsWhenAll32AreBusy)
{
    std::vector<std::unique_ptr<QTcpServer>> busy;
    const quint16 base = occupyPortRun(busy);
    ASSERT_NE(base, 0) << "no run of 32 free ports";

    Executors executors;
    TempDir state;
    FileHashCache hashCache(state.path(), executors);
    WebDavServer blocked(executors, hashCache);
    blocked.config().bindAddress = QHostAddress::LocalHost;
    blocked.config().port = base;
    // Ports base to base + 31 are all held, so start() has nowhere left to go and reports it by
    // throwing.
    EXPECT_THROW(runTask(blocked.start()), WebDavBindError);
    EXPECT_FALSE(blocked.isRunning());

    // Free all but the first: the next port is taken.
    busy.resize(1);
    WebDavServer next(executors, hashCache);
    next.config().bindAddress = QHostAddress::LocalHost;
    next.config().port = base;
    runTask(next.start());
    // Only base is still held, so the search stops at its second candidate.
    EXPECT_EQ(next.boundPort(), base + 1);
    runTask(next.stop());
    // Once stopped, boundPort() no longer tells the port that was found but gives the configured
    // one again.
    EXPECT_EQ(next.boundPort(), base);
}

} // namespace
} // namespace orbvane::test
