/*
 * Tests a loopback proxy that hands out local addresses for remote files, fetches the remote file
 * when one is asked for, and decrypts the body when it has a password to derive a cipher from. The
 * first fixture puts the project's own file server behind it, so that encryption and decryption
 * meet for real. The second uses a scripted server, to see exactly what the proxy sends on and
 * lets back. In both, start() must come before any local address is asked for, since an unbound
 * proxy returns the remote address unchanged.
 */
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/webdav/webdav_server.h"
#include "core/webdavclient/media_decrypt_proxy.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/free_port.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace orbvane {
namespace {

using test::RawHttpResponse;
using Headers = QList<QPair<QByteArray, QByteArray>>;

// One exchange with the proxy on a fresh connection, with the Host field
// given (the test helper's default names no port).
RawHttpResponse ask(quint16 port, const QByteArray& method, const QByteArray& target, const QByteArray& host,
                    const Headers& headers = {})
{
    RawHttpResponse response;
    test::runBlockingClient(port, [&](QTcpSocket& socket) {
        QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto& [name, value] : headers)
            out += name + ": " + value + "\r\n";
        socket.write(out + "\r\n");
        socket.flush();
        // An answer to HEAD states a length but has no body; the flag keeps the reader from
        // waiting for one.
        response = test::readRawResponse(socket, method == "HEAD");
    });
    return response;
}

QByteArray pathOf(const QString& localUrl)
{
    return QUrl(localUrl).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

// Makes repeatable bytes in which misplaced pieces show. The i / 7 term keeps the pattern from
// repeating every 256 bytes: byte 0 is 0, but byte 256 is 36. The product stays within int up to
// roughly 16 million bytes; the largest size used here is about 9.4 million.
QByteArray sampleBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff);
    return bytes;
}

// The project's own file server over a folder, with user "u" and password
// "p": asked with enc=1 it answers the nonce and ciphertext.
class MediaProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString root = dir.filePath(QStringLiteral("share"));
        QDir().mkpath(root);
        QFile file(root + QStringLiteral("/v.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The file is written before this point, so it is complete when the first request arrives.
        server = std::make_unique<WebDavServer>(executors, hashCache);
        auto& config = server->config();
        config.root = root;
        config.user = QStringLiteral("u");
        config.password = QStringLiteral("p");
        config.port = 0;
        config.bindAddress = QHostAddress::LocalHost;
        test::runTask(server->start());
    }
    void TearDown() override
    {
        // The proxy goes first, so that it holds no requests to a server that is being stopped.
        proxy.dispose();
        test::runTask(server->stop());
    }

    // Needs a running server, because the port is known only once it is bound.
    QString remote(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server->boundPort()).arg(path);
    }
    void start(const QString& authorization)
    {
        test::runTask(proxy.start({{QStringLiteral("Authorization"), authorization}}));
    }
    // The proxy compares the Host field with its own address and port, so this can be built only
    // after start().
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(proxy.port()); }
    RawHttpResponse get(const QString& local, const Headers& headers = {}, const QByteArray& method = "GET")
    {
        return ask(proxy.port(), method, pathOf(local), host(), headers);
    }

    // 307217 bytes, an odd size that is no multiple of a block or a buffer.
    const QByteArray content = sampleBytes(300 * 1024 + 17);
    const QString authUp = QString::fromLatin1(test::basicAuth("u", "p"));
    test::TempDir dir;
    test::TempDir state;
    // Declared before the server and the proxy: members are destroyed in reverse order, so the
    // executors and the hash cache outlive both.
    Executors executors;
    FileHashCache hashCache{state.path(), executors};
    std::unique_ptr<WebDavServer> server;
    MediaDecryptProxy proxy;
};

// ---- addresses and who may use them

TEST_F(MediaProxyTest, LocalAddressesCarryOneKeyAndFreshIds)
{
    start(authUp);
    const QString first = proxy.localUrlFor(remote(QStringLiteral("/v.bin")));
    // The same remote address again: it gets a new id instead of sharing the first one.
    const QString second = proxy.localUrlFor(remote(QStringLiteral("/v.bin")));
    const QUrl a(first), b(second);
    EXPECT_EQ(a.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(a.port(), proxy.port());
    EXPECT_EQ(a.path(), QStringLiteral("/m/0"));
    EXPECT_EQ(b.path(), QStringLiteral("/m/1"));
    const QString key = QUrlQuery(a).queryItemValue(QStringLiteral("k"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(key).hasMatch()) << key.toStdString();
    // The key belongs to the proxy, not to the address, so both addresses carry the same one. A
    // second proxy, below, has a different key.
    EXPECT_EQ(QUrlQuery(b).queryItemValue(QStringLiteral("k")), key);

    MediaDecryptProxy other;
    test::runTask(other.start({}));
    EXPECT_NE(QUrlQuery(QUrl(other.localUrlFor(QStringLiteral("http://x/")))).queryItemValue(QStringLiteral("k")), key);
}

TEST_F(MediaProxyTest, IdsCountInBaseThirtySix)
{
    start(authUp);
    QStringList ids;
    // Makes 37 addresses, numbered 0 to 36, and mid(3) cuts the leading "/m/" from each path.
    // Digits run from 0 to 9 and then a to z, so number 35 is "z" and number 36 needs a second
    // digit, "10".
    for (int i = 0; i <= 36; ++i)
        ids.append(QUrl(proxy.localUrlFor(remote(QStringLiteral("/v.bin")))).path().mid(3));
    EXPECT_EQ(ids.at(9), QStringLiteral("9"));
    EXPECT_EQ(ids.at(10), QStringLiteral("a"));
    EXPECT_EQ(ids.at(35), QStringLiteral("z"));
    EXPECT_EQ(ids.at(36), QStringLiteral("10"));
}

TEST_F(MediaProxyTest, RefusesWhatItDidNotIssueLikeAnUnknownId)
{
    start(authUp);
    const QString local = proxy.localUrlFor(remote(QStringLiteral("/v.bin")));
    const QByteArray key = QUrlQuery(QUrl(local)).queryItemValue(QStringLiteral("k")).toLatin1();
    // Shows first that the address works as issued, so that each refusal below comes from the one
    // part that was changed.
    ASSERT_EQ(get(local).status, 200);
    const struct {
        const char* what;
        QByteArray target;
        QByteArray host;
    } cases[] = {
        {"an id never issued", "/m/zz?k=" + key, host()},
        {"no id", "/m/?k=" + key, host()},
        {"outside /m/", "/x/0?k=" + key, host()},
        {"the root", "/?k=" + key, host()},
        {"no key", "/m/0", host()},
        {"a wrong key", "/m/0?k=" + QByteArray(32, 'a'), host()},
        {"a key cut short", "/m/0?k=" + key.left(31), host()},
        {"another host name", "/m/0?k=" + key, "localhost:" + QByteArray::number(proxy.port())},
        {"a rebinding page's host", "/m/0?k=" + key, "evil.example"},
        {"no port in Host", "/m/0?k=" + key, "127.0.0.1"},
    };
    // Every wrong request gets the same empty 404, so the answer does not tell whether the id, the
    // key or the host was at fault. The host has to match exactly: even "localhost" with the right
    // port is refused.
    for (const auto& c : cases) {
        const RawHttpResponse answer = ask(proxy.port(), "GET", c.target, c.host);
        EXPECT_EQ(answer.status, 404) << c.what;
        EXPECT_TRUE(answer.body.isEmpty()) << c.what;
    }
}

// ---- decrypting the user's own file server

TEST_F(MediaProxyTest, DecryptsTheWholeFile)
{
    start(authUp);
    // Checked first, because a proxy without a cipher would pass the body through and the failure
    // below would be harder to read.
    ASSERT_TRUE(proxy.decrypts());
    const RawHttpResponse answer = get(proxy.localUrlFor(remote(QStringLiteral("/v.bin"))));
    ASSERT_EQ(answer.status, 200);
    // The length promised is that of the plain file, although the file server sends a nonce along
    // with the ciphertext.
    EXPECT_EQ(answer.header("Content-Length").toLongLong(), content.size());
    EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
    // Comparing digests keeps a failure message short; the bodies themselves are about 300 KB.
    EXPECT_EQ(QCryptographicHash::hash(answer.body, QCryptographicHash::Sha256),
              QCryptographicHash::hash(content, QCryptographicHash::Sha256));
}

TEST_F(MediaProxyTest, RangesComeBackInPlainPositions)
{
    start(authUp);
    const QString local = proxy.localUrlFor(remote(QStringLiteral("/v.bin")));
    // Both ends of a range are inclusive, so 100-199 is 100 bytes, and the total after the slash
    // is the plain size.
    const RawHttpResponse answer = get(local, {{"Range", "bytes=100-199"}});
    ASSERT_EQ(answer.status, 206);
    EXPECT_EQ(answer.header("Content-Range"), "bytes 100-199/" + QByteArray::number(content.size()));
    EXPECT_EQ(answer.header("Content-Length"), "100");
    EXPECT_EQ(answer.body, content.mid(100, 100));

    // A suffix range asks for the last ten bytes, here positions 307207 to 307216.
    const RawHttpResponse tail = get(local, {{"Range", "bytes=-10"}});
    ASSERT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, content.right(10));
}

TEST_F(MediaProxyTest, HeadTellsThePlainLengthWithoutABody)
{
    start(authUp);
    const QString local = proxy.localUrlFor(remote(QStringLiteral("/v.bin")));
    const RawHttpResponse head = get(local, {}, "HEAD");
    ASSERT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length").toLongLong(), content.size());
    // The same connection serves on after the HEAD: nothing of a body
    // followed it.
    test::runBlockingClient(proxy.port(), [&](QTcpSocket& socket) {
        const QByteArray target = pathOf(local);
        // Both requests are sent before anything is read. If body bytes followed the first answer,
        // the second read would take them for a status line and fail.
        socket.write("HEAD " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
        socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host() + "\r\nRange: bytes=0-9\r\n\r\n");
        socket.flush();
        EXPECT_EQ(test::readRawResponse(socket, true).status, 200);
        const RawHttpResponse second = test::readRawResponse(socket);
        EXPECT_EQ(second.status, 206);
        EXPECT_EQ(second.body, content.left(10));
    });
}

TEST_F(MediaProxyTest, ServesSeveralRequestsOnOneConnection)
{
    start(authUp);
    const QByteArray target = pathOf(proxy.localUrlFor(remote(QStringLiteral("/v.bin"))));
    test::runBlockingClient(proxy.port(), [&](QTcpSocket& socket) {
        // Each range is 1000 bytes long, and the last ends at 200999, still inside the file. The
        // jumps forward check that decryption starts at the position asked for and keeps nothing
        // from the request before.
        for (int at : {0, 5000, 200000}) {
            socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host() + "\r\nRange: bytes=" +
                         QByteArray::number(at) + "-" + QByteArray::number(at + 999) + "\r\n\r\n");
            socket.flush();
            const RawHttpResponse answer = test::readRawResponse(socket);
            EXPECT_EQ(answer.status, 206);
            EXPECT_EQ(answer.body, content.mid(at, 1000)) << at;
        }
        socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n");
        socket.flush();
        EXPECT_EQ(test::readRawResponse(socket).body.size(), content.size());
        // The proxy may have closed the connection already, and waitForDisconnected() returns
        // false on an unconnected socket, so the state is looked at first.
        EXPECT_TRUE(socket.state() != QAbstractSocket::ConnectedState || socket.waitForDisconnected(10000));
    });
}

// A body of many pieces, taken by a reader that stalls first, comes whole
// and in order, passed through and decrypted alike; the same connection
// then serves a range across piece edges exactly.
TEST_F(MediaProxyTest, ALargeBodyReachesAStallingReaderWholeAndTheConnectionServesOn)
{
    const QByteArray big = sampleBytes(9 * 1024 * 1024 + 12345);
    QFile file(dir.filePath(QStringLiteral("share/big.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(big);
    file.close();
    // The range runs from six bytes before the 1 MiB mark to ten bytes past the 3 MiB mark:
    // positions 1048570 to 3145737, which is 2097168 bytes. It therefore starts and ends off those
    // marks and crosses three of them.
    constexpr qint64 kFrom = 1024 * 1024 - 6;
    constexpr qint64 kTo = 3 * 1024 * 1024 + 9;
    for (const bool decrypting : {false, true}) {
        SCOPED_TRACE(decrypting ? "decrypting" : "passing through");
        // Under a name the proxy takes no cipher from, the credentials
        // still go upstream and the body passes as it is.
        MediaDecryptProxy each;
        // The cipher is taken only from a header named exactly "Authorization". In capitals the
        // field still logs in upstream, as HTTP names ignore case, but no cipher comes of it.
        const QString name = decrypting ? QStringLiteral("Authorization") : QStringLiteral("AUTHORIZATION");
        test::runTask(each.start({{name, authUp}}));
        ASSERT_EQ(each.decrypts(), decrypting);
        const QByteArray target = pathOf(each.localUrlFor(remote(QStringLiteral("/big.bin"))));
        const QByteArray eachHost = "127.0.0.1:" + QByteArray::number(each.port());
        test::runBlockingClient(each.port(), [&](QTcpSocket& socket) {
            socket.write("GET " + target + " HTTP/1.1\r\nHost: " + eachHost + "\r\n\r\n");
            socket.flush();
            // Nothing is read for a while: the proxy holds back meanwhile.
            QThread::msleep(400);
            const RawHttpResponse whole = test::readRawResponse(socket);
            EXPECT_EQ(whole.status, 200);
            EXPECT_EQ(whole.body.size(), big.size());
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of both
            // bodies.
            EXPECT_TRUE(whole.body == big) << "bytes lost or out of order";

            socket.write("GET " + target + " HTTP/1.1\r\nHost: " + eachHost +
                         "\r\nRange: bytes=" + QByteArray::number(kFrom) + "-" + QByteArray::number(kTo) + "\r\n\r\n");
            socket.flush();
            const RawHttpResponse part = test::readRawResponse(socket);
            EXPECT_EQ(part.status, 206);
            EXPECT_EQ(part.header("Content-Range"), "bytes " + QByteArray::number(kFrom) + "-" +
                                                        QByteArray::number(kTo) + "/" + QByteArray::number(big.size()));
            // Both ends count, hence the + 1; on failure only the size received is printed.
            EXPECT_TRUE(part.body == big.mid(kFrom, kTo - kFrom + 1)) << part.body.size();
        });
        each.dispose();
    }
}

TEST_F(MediaProxyTest, WithoutAUsablePasswordBodiesPassThrough)
{
    // An empty password, the right credentials under another scheme, and an empty header: none of
    // them gives a password to derive a cipher from.
    for (const QString& authorization :
         {QString::fromLatin1(test::basicAuth("u", "")), QStringLiteral("Bearer dTpw"), QStringLiteral("")}) {
        MediaDecryptProxy plain;
        test::runTask(plain.start({{QStringLiteral("Authorization"), authorization}}));
        EXPECT_FALSE(plain.decrypts()) << authorization.toStdString();
        // The server wants u:p: the kept header goes upstream as given, and
        // its refusal comes back as it is.
        const RawHttpResponse answer =
            ask(plain.port(), "GET", pathOf(plain.localUrlFor(remote(QStringLiteral("/v.bin")))),
                "127.0.0.1:" + QByteArray::number(plain.port()));
        // The 401 is the file server's own. A request that the proxy itself refuses gets 404
        // instead.
        EXPECT_EQ(answer.status, 401) << authorization.toStdString();
        plain.dispose();
    }
}

TEST_F(MediaProxyTest, UpstreamRefusalsPassThroughWithTheirBodies)
{
    start(authUp);
    const RawHttpResponse missing = get(proxy.localUrlFor(remote(QStringLiteral("/none.bin"))));
    EXPECT_EQ(missing.status, 404);
    // The range starts far beyond the 307217 bytes of the file, so the file server answers 416,
    // and the proxy neither hides nor rewrites that status.
    const RawHttpResponse beyond =
        get(proxy.localUrlFor(remote(QStringLiteral("/v.bin"))), {{"Range", "bytes=99999999-"}});
    EXPECT_EQ(beyond.status, 416);
}

// ---- against a scripted upstream

class MediaProxyUpstreamTest : public ::testing::Test {
protected:
    void TearDown() override { proxy.dispose(); }
    void start(const QMap<QString, QString>& headers) { test::runTask(proxy.start(headers)); }
    // Registers the remote address anew on each call, so every request goes through a fresh id.
    RawHttpResponse get(const QString& remote, const Headers& headers = {})
    {
        return ask(proxy.port(), "GET", pathOf(proxy.localUrlFor(remote)),
                   "127.0.0.1:" + QByteArray::number(proxy.port()), headers);
    }

    // Declared before the proxy, so it is still there while the proxy is destroyed.
    test::FakeHttpServer upstream;
    MediaDecryptProxy proxy;
};

TEST_F(MediaProxyUpstreamTest, ErrorStatusesKeepTheirBodies)
{
    // "dTpw" is base64 for "u:p", so the proxy does have a cipher here. The error bodies must come
    // through as sent all the same, not run through decryption.
    start({{QStringLiteral("Authorization"), QStringLiteral("Basic dTpw")}});
    for (int status : {401, 403, 404, 416, 500}) {
        const QByteArray path = "/s" + QByteArray::number(status);
        upstream.on("GET", path, test::FakeHttpReply{.status = status, .body = "why " + QByteArray::number(status)});
        const RawHttpResponse answer = get(upstream.url(QString::fromLatin1(path)).toString());
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.body, "why " + QByteArray::number(status));
    }
}

TEST_F(MediaProxyUpstreamTest, SendsOnlyTheKeptHeadersAndTheRange)
{
    start({{QStringLiteral("Authorization"), QStringLiteral("Basic dTpw")}, {QStringLiteral("X-Kept"), "1"}});
    // The scripted server answers in plain although it is asked for the encrypted form, and "abcd"
    // must arrive unchanged: having a cipher is not by itself a reason to decrypt. The last two
    // headers are there to be dropped on the way back.
    upstream.on("GET", "/f",
                {.status = 206,
                 .headers = {{"Content-Type", "video/mp4"},
                             {"Content-Range", "bytes 0-3/10"},
                             {"Accept-Ranges", "bytes"},
                             {"Set-Cookie", "a=b"},
                             {"X-Secret", "s"}},
                 .body = "abcd"});
    const RawHttpResponse answer = get(upstream.url(QStringLiteral("/f?a=1&b=x%20y")).toString(),
                                       {{"Range", "bytes=0-3"}, {"Cookie", "c=d"}, {"X-Kept", "2"}});
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.body, "abcd");
    EXPECT_EQ(answer.header("Content-Type"), "video/mp4");
    EXPECT_EQ(answer.header("Content-Range"), "bytes 0-3/10");
    EXPECT_EQ(answer.header("Accept-Ranges"), "bytes");
    EXPECT_FALSE(answer.hasHeader("Set-Cookie"));
    EXPECT_FALSE(answer.hasHeader("X-Secret"));

    const QList<test::FakeHttpRecord> seen = upstream.requests();
    ASSERT_EQ(seen.size(), 1);
    const test::FakeHttpRecord& sent = seen.first();
    EXPECT_EQ(sent.headers.value("Authorization"), "Basic dTpw");
    // The client sent "2" for this field; the value given to start() wins.
    EXPECT_EQ(sent.headers.value("X-Kept"), "1");
    // The range goes upstream in the same positions the client used.
    EXPECT_EQ(sent.headers.value("Range"), "bytes=0-3");
    EXPECT_FALSE(sent.headers.contains("Cookie"));
    // The remote query stays, and the cipher asks for the encrypted form.
    const QUrlQuery query(QUrl::fromEncoded("http://h" + sent.target));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("a")), QStringLiteral("1"));
    // The escaped space has to survive the trip as one space, neither lost nor escaped twice.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("b"), QUrl::FullyDecoded), QStringLiteral("x y"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("enc")), QStringLiteral("1"));
}

TEST_F(MediaProxyUpstreamTest, NoCipherAsksForNoEncryptionAndAnyMethodReadsWithGet)
{
    start({{QStringLiteral("authorization"), QStringLiteral("Bearer t")}});
    upstream.on("GET", "/f", test::FakeHttpReply{.body = "plain"});
    // The client's method is not passed on: a DELETE on a local address becomes a GET upstream, so
    // it cannot remove the remote file.
    const RawHttpResponse answer = ask(proxy.port(), "DELETE", pathOf(proxy.localUrlFor(upstream.url("/f").toString())),
                                       "127.0.0.1:" + QByteArray::number(proxy.port()));
    EXPECT_EQ(answer.body, "plain");
    ASSERT_EQ(upstream.requests().size(), 1);
    EXPECT_EQ(upstream.requests().first().method, "GET");
    // With no cipher the target stays exactly as it was, without the added enc=1.
    EXPECT_EQ(upstream.requests().first().target, "/f");
    EXPECT_EQ(upstream.requests().first().headers.value("Authorization"), "Bearer t");
}

TEST_F(MediaProxyUpstreamTest, UnreachableIs502AndABreakAfterTheHeadEndsTheConnection)
{
    start({});
    // Nothing listens at this address, so the connection fails before any head was sent and the
    // proxy can still answer with a status of its own.
    const RawHttpResponse refused = get(test::closedLoopbackBase() + QStringLiteral("/v.bin"));
    EXPECT_EQ(refused.status, 502);
    EXPECT_TRUE(refused.body.isEmpty());

    // The scripted answer breaks off after 1000 bytes of a 200000-byte body. By then the head with
    // status 200 may already be with the client, so the proxy can report the failure only by
    // ending the connection.
    upstream.on("GET", "/cut", test::FakeHttpReply{.body = QByteArray(200000, 'x'), .closeAfterBytes = 1000});
    bool cut = false;
    try {
        const RawHttpResponse answer = get(upstream.url("/cut").toString());
        // Depending on how the break reaches the reader, it gives back a short body or throws;
        // both count as cut.
        cut = answer.status == 200 && answer.body.size() < 200000;
    } catch (const std::exception&) {
        cut = true; // the answer's promised length never came
    }
    EXPECT_TRUE(cut);
}

// ---- life

TEST(MediaProxyLife, UnboundAndDisposedProxiesHandBackRemoteAddresses)
{
    MediaDecryptProxy proxy;
    const QString remote = QStringLiteral("http://example.invalid/a.mp4?x=1");
    // Before start() there is no port to point at, so the remote address comes back and can still
    // be used directly.
    EXPECT_EQ(proxy.localUrlFor(remote), remote);
    test::runTask(proxy.start({}));
    const quint16 port = proxy.port();
    ASSERT_NE(port, 0);
    // Starting a bound proxy again has no effect: the port stays, and the credentials given here
    // are ignored.
    test::runTask(proxy.start({{QStringLiteral("Authorization"), QStringLiteral("Basic dTpw")}}));
    EXPECT_EQ(proxy.port(), port);
    EXPECT_FALSE(proxy.decrypts()); // the second start changed nothing
    EXPECT_NE(proxy.localUrlFor(remote), remote);
    proxy.dispose();
    EXPECT_FALSE(proxy.isBound());
    EXPECT_EQ(proxy.localUrlFor(remote), remote);
    // Disposal is final: a later start() neither throws nor binds again.
    test::runTask(proxy.start({}));
    EXPECT_FALSE(proxy.isBound());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The old port has to be closed as well, not merely forgotten by the proxy.
    EXPECT_FALSE(socket.waitForConnected(2000));
}

TEST(MediaProxyAuth, CipherFromBasicAuthorization)
{
    const auto base64 = [](const QByteArray& raw) { return QString::fromLatin1(raw.toBase64()); };
    // An empty password field means that no cipher may come out. Spaces around the base64 part are
    // ignored, and the first colon ends the user name, so "u:a:b" gives "a:b". The user may be
    // empty, but the password may not. Bytes that are not UTF-8, a stray "$" in the base64 and the
    // scheme in lower case are all refused.
    const struct {
        QString header;
        std::optional<QString> password;
    } cases[] = {
        {QStringLiteral("Basic dTpw"), QStringLiteral("p")},
        {QStringLiteral("Basic   dTpw  "), QStringLiteral("p")},
        {QStringLiteral("Basic ") + base64("u:a:b"), QStringLiteral("a:b")},
        {QStringLiteral("Basic ") + base64(":only"), QStringLiteral("only")},
        {QStringLiteral("Basic ") + base64("us\xc3\xa9r:s\xc3\xa9"), QString::fromUtf8("s\xc3\xa9")},
        {QStringLiteral("Basic ") + base64("u:"), std::nullopt},
        {QStringLiteral("Basic ") + base64("nocolon"), std::nullopt},
        {QStringLiteral("Basic ") + base64("u:\xff\xfe"), std::nullopt},
        {QStringLiteral("Basic d$Tpw"), std::nullopt},
        {QStringLiteral("basic dTpw"), std::nullopt},
        {QStringLiteral("Bearer dTpw"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<FsE2eCrypto> cipher = test::runTask(MediaDecryptProxy::cryptoFromAuth(c.header));
        // Compares with a cipher derived directly from the expected password, which relies on
        // derive() giving equal results for equal passwords.
        if (c.password)
            EXPECT_EQ(cipher, FsE2eCrypto::derive(*c.password)) << c.header.toStdString();
        else
            EXPECT_FALSE(cipher.has_value()) << c.header.toStdString();
    }
}

} // namespace
} // namespace orbvane
