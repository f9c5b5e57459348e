#pragma once

#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/webdav/webdav_server.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace orbvane::test {

// A WebDAV server on loopback over a fresh folder, with its own executors
// and hash cache, and requests to it with the right credentials unless told
// otherwise.
class WebDavFixture : public ::testing::Test {
protected:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    void SetUp() override;
    void TearDown() override;
    // A new server with the current configuration.
    void restart();

    RawHttpResponse request(const QByteArray& method, const QByteArray& target, Headers headers = {},
                            const QByteArray& body = {});
    RawHttpResponse anonymous(const QByteArray& method, const QByteArray& target, Headers headers = {});
    quint16 port() const { return static_cast<quint16>(server->boundPort()); }

    TempDir dir;
    TempDir outside;
    TempDir state;
    QString root;
    // Declared before the server: requests still being served use them.
    Executors executors;
    FileHashCache hashCache{state.path(), executors};
    std::unique_ptr<WebDavServer> server;
};

} // namespace orbvane::test
