/*
 * Mirrors the tray state to another process as D-Bus signals and turns the signals that come back
 * into method channel calls. setState() and setVpnStatus() update the members, and post() sends
 * them all as one JSON text; setState() also stores them in the runner defaults, from which
 * loadCache() restores them in the constructor. Incoming commands and queries run as coroutines
 * that first ask the bus for the sender's uid and go on only when it matches. postGone() announces
 * the end once, at quit or in the destructor, whichever comes first.
 */
#include "runner/tallowick_tray_bridge.h"

#include "channel/method_channel.h"
#include "core/diagnostics/error_reporter.h"
#include "runner/app_window.h"
#include "runner/call_without_answer.h"
#include "runner/runner_default_keys.h"
#include "runner/runner_defaults.h"
#include "runner/runner_log_category.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

const QStringList kKnownStatuses = {QStringLiteral("disconnected"), QStringLiteral("connecting"),
                                    QStringLiteral("connected"), QStringLiteral("paused"), QStringLiteral("error")};

// The channel's values (the codec's kinds) as JSON, and back; the runner
// hosts the app library without linking its JSON helpers.
Json toJson(const QVariant& value)
{
    // The kinds are matched exactly: integers must be held as qint64, and a QVariant with a plain
    // int would fall to the default and become null.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant& item : value.toList())
            list.push_back(toJson(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        Json map = Json::object();
        const QVariantMap entries = value.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            map[it.key().toStdString()] = toJson(it.value());
        return map;
    }
    default:
        return nullptr;
    }
}

QVariant toVariant(const Json& json)
{
    if (json.is_boolean())
        return json.get<bool>();
    // This test must come before is_number(), which is true for integers too. So 3 becomes a
    // qint64 and 3.0 a double, and loadCache() can tell them apart.
    if (json.is_number_integer())
        return qint64(json.get<std::int64_t>());
    if (json.is_number())
        return json.get<double>();
    if (json.is_string())
        return QString::fromStdString(json.get<std::string>());
    if (json.is_array()) {
        QVariantList list;
        for (const Json& item : json)
            list.append(toVariant(item));
        return list;
    }
    if (json.is_object()) {
        QVariantMap map;
        for (const auto& [key, item] : json.items())
            map.insert(QString::fromStdString(key), toVariant(item));
        return map;
    }
    // A JSON null ends here as an invalid QVariant.
    return {};
}

QString textOf(const Json& object, const char* key)
{
    // An absent key and a value that is no string both read as empty text, so callers need no
    // separate type check.
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The JSON object a signal carries in its one string argument; none when
// the signal has another shape.
std::optional<Json> payloadOf(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 1 || arguments[0].metaType().id() != QMetaType::QString)
        return std::nullopt;
    const std::string text = arguments[0].toString().toStdString();
    // Parsing without exceptions: text from the bus that is not JSON gives a discarded value
    // instead of throwing.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// The arguments of a command for one slot.
QVariantMap forSlot(const QString& clientId)
{
    return {{QStringLiteral("clientId"), clientId}};
}

} // namespace

// _bus is initialised from _options, not from the parameter, which has been moved from by then.
// This relies on _options being declared before _bus in the class.
TallowickTrayBridge::TallowickTrayBridge(ChannelMessenger& messenger, RunnerDefaults& defaults, Options options,
                                         QObject* parent)
    : QObject(parent), _channel(std::make_unique<MethodChannel>(QStringLiteral("orbvane/tray"), messenger)),
      _defaults(defaults), _options(std::move(options)), _bus(_options.bus.value_or(QDBusConnection::sessionBus()))
{
    if (!_options.raiseWindow)
        _options.raiseWindow = &AppWindow::sendForceRedraw;
    if (_bus.isConnected()) {
        const QString path = QString::fromLatin1(kObjectPath);
        const QString interface = QString::fromLatin1(kInterface);
        // The empty service name accepts the signal from whichever connection sends it, which is
        // why both handlers check the sender's uid themselves.
        _bus.connect({}, path, interface, QStringLiteral("command"), this, SLOT(onCommandSignal(QDBusMessage)));
        _bus.connect({}, path, interface, QStringLiteral("query"), this, SLOT(onQuerySignal(QDBusMessage)));
    }
    // Quitting and the destructor can both call postGone(); _gone lets only the first one send.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TallowickTrayBridge::postGone);
    loadCache();
    // Without cached slots there is nothing worth showing yet, so the constructor sends no state.
    if (_slots.isEmpty())
        return;
    post();
    // Each repeat builds its text when it fires, 1, 3 and 8 seconds after the start by default. A
    // setState() in between is therefore what the later repeats send, not the cached state. The
    // timers are bound to this object and lapse with it.
    for (const auto delay : _options.repostDelays)
        QTimer::singleShot(delay, this, &TallowickTrayBridge::post);
}

TallowickTrayBridge::~TallowickTrayBridge()
{
    postGone();
}

void TallowickTrayBridge::setState(bool enabled, qint64 accounts, const QVariantList& slotMaps,
                                   const std::optional<QString>& vpnStatus)
{
    _enabled = enabled;
    _accounts = accounts;
    _slots = slotMaps;
    if (vpnStatus && kKnownStatuses.contains(*vpnStatus))
        _vpnStatus = *vpnStatus;
    saveCache();
    post();
}

void TallowickTrayBridge::setVpnStatus(const QString& word)
{
    // The status feed may repeat a word; only a change is sent. Nothing is saved, as the cache
    // does not hold the VPN status.
    if (word == _vpnStatus)
        return;
    _vpnStatus = word;
    post();
}

QByteArray TallowickTrayBridge::stateText() const
{
    // The list of pairs becomes a JSON object in this key order, for example
    // {"v":1,"enabled":true,"accounts":1,"vpnStatus":"connected","slots":[]}.
    const Json state{{"v", 1},
                     {"enabled", _enabled},
                     {"accounts", _accounts},
                     {"vpnStatus", _vpnStatus.toStdString()},
                     {"slots", toJson(_slots)}};
    return QByteArray::fromStdString(state.dump());
}

void TallowickTrayBridge::post()
{
    // post() runs on every state change, so the flag keeps this message to one per bridge. send()
    // does its own check and drops the text without a bus.
    if (!_bus.isConnected() && !_noBusLogged) {
        _noBusLogged = true;
        qCInfo(lcRunner, "[tray-bridge] no session bus: the sibling tray is not reached");
    }
    send(stateText());
}

void TallowickTrayBridge::postGone()
{
    if (_gone)
        return;
    _gone = true;
    send(QByteArray::fromStdString(Json{{"v", 1}, {"gone", true}}.dump()));
}

void TallowickTrayBridge::send(const QByteArray& json)
{
    if (!_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
                                                     QStringLiteral("state"));
    signal << QString::fromUtf8(json);
    _bus.send(signal);
}

void TallowickTrayBridge::onCommandSignal(const QDBusMessage& message)
{
    ErrorReporter::runDetached(handleCommand(message));
}

void TallowickTrayBridge::onQuerySignal(const QDBusMessage& message)
{
    ErrorReporter::runDetached(handleQuery(message));
}

// Asks the bus daemon, not the sender, for the uid behind the connection name. SENDER is taken by
// value because the coroutine can be suspended while it waits for the reply.
QCoro::Task<bool> TallowickTrayBridge::fromOwnUser(QString sender)
{
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << sender;
    QDBusPendingCallWatcher watcher(_bus.asyncCall(ask));
    // A reply that is already there, such as an immediate error, is used without waiting.
    if (!watcher.isFinished()) {
        auto finished = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await std::move(finished);
    }
    const QDBusMessage reply = watcher.reply();
    // An error reply, for instance because the sender has left the bus by now, counts as another
    // user.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        co_return false;
    co_return reply.arguments()[0].toUInt() == _options.ownUid;
}

// MESSAGE is a copy, since the slot's reference need not last until the uid reply arrives.
QCoro::Task<void> TallowickTrayBridge::handleCommand(QDBusMessage message)
{
    QPointer<TallowickTrayBridge> self(this);
    auto own = fromOwnUser(message.service());
    const bool trusted = co_await std::move(own);
    // The bridge can be destroyed during the wait, so the pointer is tested before this coroutine
    // uses a member again.
    if (!self)
        co_return;
    if (!trusted) {
        qCWarning(lcRunner, "[tray-bridge] command from %s of another user dropped", qPrintable(message.service()));
        co_return;
    }
    // A payload of another shape becomes an empty object; its action then reads as empty text,
    // which has no row in commands().
    const Json payload = payloadOf(message).value_or(Json::object());
    if (const CommandHandler handler = commands().handlerFor(textOf(payload, "action")))
        handler(*this, {textOf(payload, "clientId"), textOf(payload, "target")});
}

QCoro::Task<void> TallowickTrayBridge::handleQuery(QDBusMessage message)
{
    QPointer<TallowickTrayBridge> self(this);
    auto own = fromOwnUser(message.service());
    const bool trusted = co_await std::move(own);
    if (!self || !trusted)
        co_return;
    // The known state goes out at once, so the answer does not depend on the app library; the
    // channel call then tells that side of the query.
    post();
    callWithoutAnswer(*_channel, QStringLiteral("trayQuery"));
}

const RouteTable<QString, TallowickTrayBridge::CommandHandler>& TallowickTrayBridge::commands()
{
    using B = TallowickTrayBridge&;
    using C = const Command&;
    // The table is built on the first call and shared afterwards. The handlers capture nothing, so
    // they convert to plain function pointers and get the bridge as an argument. The action
    // {"action":"toggleVpn","clientId":"a"} becomes the channel call "toggle" with
    // {"clientId":"a"}; the other forwarded actions keep their names, and "changeServer" and
    // "repair" pass no slot.
    static const RouteTable<QString, CommandHandler> table{
        {.name = QStringLiteral("toggleVpn"),
         .handler = [](B b, C c) { callWithoutAnswer(*b._channel, QStringLiteral("toggle"), forSlot(c.clientId)); }},
        {.name = QStringLiteral("changeServer"),
         .handler = [](B b, C) { callWithoutAnswer(*b._channel, QStringLiteral("changeServer")); }},
        {.name = QStringLiteral("repair"),
         .handler = [](B b, C) { callWithoutAnswer(*b._channel, QStringLiteral("repair")); }},
        {.name = QStringLiteral("fsToggle"),
         .handler = [](B b, C c) { callWithoutAnswer(*b._channel, QStringLiteral("fsToggle"), forSlot(c.clientId)); }},
        {.name = QStringLiteral("remoteToggle"),
         .handler = [](B b,
                       C c) { callWithoutAnswer(*b._channel, QStringLiteral("remoteToggle"), forSlot(c.clientId)); }},
        {.name = QStringLiteral("openApp"), .handler = [](B b, C c) { b.openApp(c); }},
    };
    return table;
}

void TallowickTrayBridge::openApp(const Command& command)
{
    // The constructor fills in a default, so raiseWindow can be called without a test. The window
    // is raised even when the command names no slot; only the activation below needs one.
    _options.raiseWindow(*_channel);
    if (!command.clientId.isEmpty()) {
        callWithoutAnswer(
            *_channel, QStringLiteral("activateSlot"),
            QVariantMap{{QStringLiteral("clientId"), command.clientId}, {QStringLiteral("target"), command.target}});
    }
}

void TallowickTrayBridge::loadCache()
{
    const std::optional<QString> text = _defaults.value(runnerkeys::kTallowickTrayState);
    if (!text)
        return;
    // Text that does not parse to an object leaves the members at their initial values: disabled,
    // one account, no slots.
    const Json cache = Json::parse(text->toStdString(), nullptr, false);
    if (cache.is_discarded() || !cache.is_object())
        return;
    const QVariantMap values = toVariant(cache).toMap();
    const QVariant enabled = values.value(QStringLiteral("enabled"));
    const QVariant accounts = values.value(QStringLiteral("accounts"));
    // The kinds are checked, not converted: a stored "true" reads as false, and an account count
    // of 2.0 is a double and falls back to 1.
    _enabled = enabled.metaType().id() == QMetaType::Bool && enabled.toBool();
    _accounts = accounts.metaType().id() == QMetaType::LongLong ? accounts.toLongLong() : 1;
    const QVariant slotMaps = values.value(QStringLiteral("slots"));
    _slots.clear();
    if (slotMaps.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant& slotMap : slotMaps.toList()) {
            if (slotMap.metaType().id() != QMetaType::QVariantMap) {
                // One entry that is no object discards the whole list, so [{"clientId":"a"},5]
                // gives no slots and the constructor sends nothing.
                _slots.clear();
                break;
            }
            _slots.append(slotMap);
        }
    }
}

void TallowickTrayBridge::saveCache()
{
    // The VPN status is left out on purpose of the format: a new bridge starts at "disconnected"
    // until it is told otherwise.
    const Json cache{{"enabled", _enabled}, {"accounts", _accounts}, {"slots", toJson(_slots)}};
    // The result can be ignored here: RunnerDefaults logs a failed write, and setState() still
    // sends the state from memory.
    _defaults.setValue(runnerkeys::kTallowickTrayState, QString::fromStdString(cache.dump()));
}

} // namespace orbvane
