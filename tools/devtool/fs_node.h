#pragma once

#include "core/network/billing_account.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>

namespace orbvane {
class FileServerController;
} // namespace orbvane

namespace orbvane::devtool {

class DevtoolContext;

// Reads an account as the account server sends it. Throws UsageError.
BillingAccount readAccountFile(DevtoolContext& ctx, const QString& file);

// What fs-node drives: one slot's file-server controller, told what to do
// by command lines ("start", "sync force d2", "share add PATH", ...) that
// run one after another in arrival order. Each command's reply is one JSON
// line {"reply", "ok", "result"|"error"}.
class FsNode {
public:
    using Emit = std::function<void(const nlohmann::ordered_json& line)>;

    // ACCOUNT_DEVICES are the peers a bare "sync" (and the pass after
    // "start") goes to; QUIT is called once "quit" has been answered.
    FsNode(DevtoolContext& ctx, FileServerController& controller, QStringList accountDevices, Emit output,
           std::function<void()> quit);

    void submit(const QString& line);
    bool quitting() const { return _quitting; }

private:
    using Json = nlohmann::ordered_json;

    QCoro::Task<void> drain();
    QCoro::Task<void> handle(QString line);
    QCoro::Task<Json> run(QString verb, QStringList args);
    QCoro::Task<Json> runShare(QStringList args);
    QCoro::Task<void> syncInBackground(QStringList peers);
    Json stateJson() const;

    DevtoolContext& _ctx;
    FileServerController& _controller;
    const QStringList _accountDevices;
    Emit _emit;
    std::function<void()> _quit;
    std::deque<QString> _pending;
    bool _busy = false;
    bool _quitting = false;
};

} // namespace orbvane::devtool
