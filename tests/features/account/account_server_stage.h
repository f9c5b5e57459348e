#pragma once

#include "core/network/billing_api_options.h"
#include "core/util/json_qstring.h"
#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane::test {

// tests/support/fake_account_server.py as a child process on 127.0.0.1,
// with its rules file (read again for every request) and its request log.
// Stopped when the stage goes.
class AccountServerStage {
public:
    using Json = nlohmann::ordered_json;

    AccountServerStage();
    ~AccountServerStage();
    AccountServerStage(const AccountServerStage&) = delete;
    AccountServerStage& operator=(const AccountServerStage&) = delete;

    bool started() const { return _port != 0; }
    quint16 port() const { return _port; }
    QString base() const;
    // Both bases at this server, with a short time-out.
    BillingApiOptions options() const;

    // Replaces the rules: {"METHOD /path": {"status", "body"}}.
    void rules(const Json& rules);
    // Every request so far: {"method", "path", "query", "body"}.
    QList<Json> requests() const;
    // "METHOD /path" of every request, in order.
    QStringList requestLines() const;
    void clearLog();

private:
    TempDir _dir;
    QProcess _server;
    quint16 _port = 0;
};

} // namespace orbvane::test
