/*
 * Turns pasted text, a .conf file or the manual form into a Server and awaits its storing by the
 * shared servers notifier. The view state carries only the text import's error and the busy flag;
 * the other failures travel back in the Outcome. A picked file takes the same path as
 * importConfFile, so reading, parsing and storing happen in one place. Since the model can be
 * destroyed while a coroutine waits, what is needed after a wait is copied or referenced
 * beforehand, and the model itself is reached through a QPointer.
 */
#include "features/servers/add_server_model.h"

#include "core/util/format_error.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/wireguard_conf.h"
#include "features/screens/platform.h"
#include "features/servers/server_form_model.h"

#include <QFile>
#include <QPointer>

namespace orbvane {
namespace {

// The file's text, or a FormatError saying why there is none.
QString readConfText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FormatError(file.errorString());
    // The limit is inclusive: 1048576 bytes pass, 1048577 are refused.
    if (file.size() > AddServerModel::kMaxConfBytes)
        throw FormatError(QStringLiteral("Файл больше 1 МБ"));
    // The bounded read holds memory to 1048577 bytes even if the file grows after the size check.
    return QString::fromUtf8(file.read(AddServerModel::kMaxConfBytes + 1));
}

} // namespace

AddServerModel::AddServerModel(ServersNotifier& servers, Platform& platform, AppLocalizations texts, QObject* parent)
    : ValueNotifier(View(), parent), _servers(servers), _platform(platform), _texts(std::move(texts))
{
}

Server AddServerModel::parseAuto(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw FormatError(QStringLiteral("Пустой ввод"));
    return parseServerConfig(trimmed);
}

void AddServerModel::setBusy(bool busy)
{
    // Copying the current state keeps importError as it is while only the flag changes.
    View next = state();
    next.busy = busy;
    publish(std::move(next));
}

QCoro::Task<AddServerModel::Outcome> AddServerModel::importText(QString text)
{
    QPointer<AddServerModel> self(this);
    ServersNotifier& servers = _servers;
    // Published before parsing, so an old error is gone whether or not the new text parses.
    View cleared = state();
    cleared.importError.clear();
    publish(std::move(cleared));
    std::optional<Server> server;
    try {
        server = parseAuto(text);
    } catch (const FormatError& error) {
        View failed = state();
        failed.importError = error.message();
        publish(std::move(failed));
        co_return Outcome{};
    }
    setBusy(true);
    auto adding = servers.add(*server);
    co_await std::move(adding);
    if (self)
        self->setBusy(false);
    co_return Outcome{true, QString(), server};
}

QCoro::Task<AddServerModel::Outcome> AddServerModel::pickConfFile()
{
    QPointer<AddServerModel> self(this);
    FilePickRequest request;
    request.title = _texts.serversPickConf();
    auto picking = _platform.pickFiles(request);
    const QStringList files = co_await std::move(picking);
    // A model destroyed during the pick, an empty list and an empty first path all end alike:
    // nothing stored, no snack.
    if (!self || files.isEmpty() || files.first().isEmpty())
        co_return Outcome{};
    auto importing = self->importConfFile(files.first());
    co_return co_await std::move(importing);
}

QCoro::Task<AddServerModel::Outcome> AddServerModel::importConfFile(QString path)
{
    QPointer<AddServerModel> self(this);
    ServersNotifier& servers = _servers;
    // Copied because the snack is worded after the wait, when the model and its _texts may be
    // gone.
    const AppLocalizations texts = _texts;
    QString failure;
    std::optional<Server> server;
    setBusy(true);
    try {
        server = parseWireGuardConf(readConfText(path));
        auto adding = servers.add(*server);
        co_await std::move(adding);
    } catch (const AppError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (self)
        self->setBusy(false);
    if (!failure.isEmpty())
        co_return Outcome{false, texts.serversFileError(failure), std::nullopt};
    co_return Outcome{true, QString(), server};
}

QCoro::Task<AddServerModel::Outcome> AddServerModel::saveManual(ServerFormModel& form)
{
    QPointer<AddServerModel> self(this);
    ServersNotifier& servers = _servers;
    // The form is read before the first wait and not touched again; the result lives in the
    // coroutine's frame. A refusal returns before busy is ever set.
    const ServerFormModel::Build built = form.build();
    if (!built.server)
        co_return Outcome{false, built.snack, std::nullopt};
    setBusy(true);
    auto adding = servers.add(*built.server);
    co_await std::move(adding);
    if (self)
        self->setBusy(false);
    co_return Outcome{true, QString(), built.server};
}

} // namespace orbvane
