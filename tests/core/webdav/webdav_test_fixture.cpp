/*
 * Starts a server on a fresh shared folder for each test, stops it afterwards and sends requests
 * to whatever port it currently has.
 */
#include "tests/core/webdav/webdav_test_fixture.h"

#include <QDir>

namespace orbvane::test {

void WebDavFixture::SetUp()
{
    root = dir.filePath(QStringLiteral("share"));
    QDir().mkpath(root);
    server = std::make_unique<WebDavServer>(hashCache);
    auto& config = server->config();
    config.root = root;
    config.user = QStringLiteral("user");
    config.password = QStringLiteral("sécret");
    // Zero lets the system choose a free port, which port() reads back.
    config.port = 0;
    config.bindAddress = QHostAddress::LocalHost;
    runTask(server->start());
}

void WebDavFixture::TearDown()
{
    runTask(server->stop());
}

void WebDavFixture::restart()
{
    // Like the controller: a new server object for every start.
    runTask(server->stop());
    // A copy, not a reference: the object that owns the configuration is destroyed when server is
    // replaced below.
    auto config = server->config();
    config.port = 0;
    server = std::make_unique<WebDavServer>(hashCache);
    server->config() = config;
    runTask(server->start());
}

RawHttpResponse WebDavFixture::request(const QByteArray& method, const QByteArray& target, Headers headers,
                                       const QByteArray& body)
{
    // The right login goes in front of the headers the test passes, which are kept.
    headers.prepend({"Authorization", basicAuth("user", QStringLiteral("sécret").toUtf8())});
    return rawRequest(port(), method, target, headers, body);
}

RawHttpResponse WebDavFixture::anonymous(const QByteArray& method, const QByteArray& target, Headers headers)
{
    return rawRequest(port(), method, target, headers);
}

} // namespace orbvane::test
