/*
 * Puts the app's core into a chosen state from JSON, one coroutine for each named section. A
 * section checks its value with the small readers at the top, which throw FormatError naming the
 * faulty part, then drives the preference store, repositories, controllers or scripted runner
 * reached through the FixtureScope. Some sections need only the core services, while others write
 * into the container's notifiers and so can run only once it exists. The list at the end ties each
 * name to its phase and coroutine, and its order matters, since later sections build on what
 * earlier ones stored.
 */
#include "features/screens/core_fixture_sections.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/models/account_slot.h"
#include "core/network/billing_account.h"
#include "core/network/billing_device.h"
#include "core/routing/default_server_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/format_error.h"
#include "core/util/json_qstring.h"
#include "core/util/path_confinement.h"
#include "core/vpn/server_config_parser.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_state.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/screens/fixture_runner.h"
#include "features/screens/fixture_scope.h"
#include "features/servers/server_marks_fixture.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>
#include <functional>
#include <map>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

// How long the app may take to take up a pushed status.
constexpr std::chrono::seconds kStatusLimit{10};

// Null is refused like any other non-text, which is how a missing required key gets reported:
// callers read it with a null default and pass the result here.
QString text(const Json& value, const QString& what)
{
    if (!value.is_string())
        throw FormatError(QStringLiteral("%1 is not text").arg(what));
    return value.get<QString>();
}

// Only null counts as "no value"; a number or a list still throws through text().
std::optional<QString> optionalText(const Json& value, const QString& what)
{
    if (value.is_null())
        return std::nullopt;
    return text(value, what);
}

// One bad item fails the whole list. For "syncErrors" holding [1] the message reads: "syncErrors"
// item is not text.
QStringList texts(const Json& value, const QString& what)
{
    if (!value.is_array())
        throw FormatError(QStringLiteral("%1 is not a list of texts").arg(what));
    QStringList out;
    for (const Json& item : value)
        out.append(text(item, what + QStringLiteral(" item")));
    return out;
}

bool flag(const Json& value, const QString& what)
{
    if (!value.is_boolean())
        throw FormatError(QStringLiteral("%1 is not true or false").arg(what));
    return value.get<bool>();
}

// The test is on the JSON type, not the amount: 2 passes, while 2.0 is a floating-point number and
// is refused.
qint64 integer(const Json& value, const QString& what)
{
    if (!value.is_number_integer())
        throw FormatError(QStringLiteral("%1 is not an integer").arg(what));
    return value.get<qint64>();
}

// Has to come before a loop over items(), which also accepts an array and would hand out the
// indexes "0", "1" as if they were keys.
void requireObject(const Json& value, const char* what)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
}

// For sections that work only with a scripted runner; a run without one gets an error instead of a
// null dereference.
FixtureRunner& runnerOf(FixtureScope& scope)
{
    if (!scope.runner)
        throw FormatError(QStringLiteral("this run has no scripted runner"));
    return *scope.runner;
}

// --- "prefs": {key without "pref.": value} --------------------------------

QCoro::Task<void> seedPrefs(FixtureScope& scope, Json value)
{
    requireObject(value, "the value");
    PreferenceStore& store = scope.core.preferences();
    for (const auto& [key, entry] : value.items()) {
        const QString name = QString::fromStdString(key);
        // Keys come bare, so a prefixed one is refused rather than stored under a name nobody
        // would look up.
        if (name.startsWith(QLatin1String(PreferenceStore::kKeyPrefix)))
            throw FormatError(QStringLiteral("\"%1\": keys are given without \"%2\"")
                                  .arg(name, QLatin1String(PreferenceStore::kKeyPrefix)));
        // Each branch only picks the write, and the single co_await below finishes it before the
        // next entry is looked at. Entries are therefore written in the order given, and those
        // ahead of a faulty one stay written. Null removes the key; a fraction such as 1.5 matches
        // no branch and throws.
        std::optional<QCoro::Task<void>> writing;
        if (entry.is_null())
            writing = store.remove(name);
        else if (entry.is_boolean())
            writing = store.setBool(name, entry.get<bool>());
        else if (entry.is_number_integer())
            writing = store.setInt(name, entry.get<qint64>());
        else if (entry.is_string())
            writing = store.setString(name, entry.get<QString>());
        else if (entry.is_array())
            writing = store.setStringList(name, texts(entry, QStringLiteral("\"%1\"").arg(name)));
        else
            throw FormatError(
                QStringLiteral("\"%1\" is not true, false, an integer, a text, a list of texts or null").arg(name));
        co_await std::move(*writing);
    }
}

// --- "runner": the scripted runner's answers ---------------------------------

QCoro::Task<void> seedRunner(FixtureScope& scope, Json value)
{
    requireObject(value, "the script");
    runnerOf(scope).script(value);
    co_return;
}

// --- "slots": [{"clientId", "email", "label"?}], the first active ------------

QCoro::Task<void> seedSlots(FixtureScope& scope, Json value)
{
    // At least one slot is required because first() below supplies the active one.
    if (!value.is_array() || value.empty())
        throw FormatError(QStringLiteral("the value is not a list of slots"));
    QList<AccountSlot> slotList;
    for (const Json& item : value) {
        requireObject(item, "a slot");
        AccountSlot slot;
        // A missing "clientId" becomes null here, so text() reports it. An empty one passes text()
        // and needs the check of its own that follows.
        slot.clientId = text(item.value("clientId", Json()), QStringLiteral("\"clientId\""));
        if (slot.clientId.isEmpty())
            throw FormatError(QStringLiteral("a slot's \"clientId\" is empty"));
        slot.email = text(item.value("email", Json()), QStringLiteral("\"email\""));
        // A label that is missing or null ends up as empty text; a label of another type throws.
        slot.label = optionalText(item.value("label", Json()), QStringLiteral("\"label\"")).value_or(QString());
        slotList.append(slot);
    }
    // Nothing is stored until the whole list has been read, so a faulty slot leaves the
    // preferences as they were.
    PreferenceStore& store = scope.core.preferences();
    auto listing = store.setValue(prefkeys::kAccountsList, AccountSlot::encodeList(slotList));
    co_await std::move(listing);
    auto activating = store.setValue(prefkeys::kAccountsActive, slotList.first().clientId);
    co_await std::move(activating);
    // Comes after both writes have finished, so that the core compares itself with the new list
    // and the new active id together.
    scope.core.reconcileSlots();
    // In the services phase there may be no container yet, and then no notifier holds an older id.
    // If one exists, it has to be told that its id is out of date.
    if (scope.container)
        scope.container->accounts().activeSlotId().invalidate();
}

// --- "servers": [link or {"id", "link"}] -------------------------------------

Server serverOf(const Json& item)
{
    // A plain link keeps whatever id the parser gives it. The object form replaces that id with a
    // fixed one, so that another section, such as "default", can refer to the server by it.
    if (item.is_string())
        return parseServerConfig(item.get<QString>());
    requireObject(item, "a server");
    const QString id = text(item.value("id", Json()), QStringLiteral("a server's \"id\""));
    const QString link = text(item.value("link", Json()), QStringLiteral("a server's \"link\""));
    return copyServerWith(parseServerConfig(link), id, std::nullopt);
}

QCoro::Task<void> seedServers(FixtureScope& scope, Json value)
{
    if (!value.is_array())
        throw FormatError(QStringLiteral("the value is not a list of servers"));
    // All links are parsed before the first server is added, so a bad link adds none of them. The
    // adding then runs one at a time, which keeps the order of the list.
    QList<Server> servers;
    for (const Json& item : value)
        servers.append(serverOf(item));
    for (Server& server : servers) {
        auto adding = scope.core.serverList().add(std::move(server));
        co_await std::move(adding);
    }
}

// --- "default": a server id or null -------------------------------------------

QCoro::Task<void> seedDefault(FixtureScope& scope, Json value)
{
    // Null arrives at the setter as an empty optional, meaning no default server. The id is not
    // checked against the server list here.
    const auto id = optionalText(value, QStringLiteral("the value"));
    // Through the container's notifier once it exists, so it shows the id.
    auto setting = scope.container ? scope.container->graph().defaultServerId().set(id)
                                   : scope.core.routing().setDefaultServerId(id);
    co_await std::move(setting);
}

// --- "folder": {relative path: text, or null for a folder} --------------------

void writeFile(const QString& path, const QString& content)
{
    // Creates the parent folders first, as opening a file does not: for "a/b/c.txt" this makes
    // "a/b".
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and moves it into place on commit(), so a failed write
    // leaves no half-written file under the final name. Without the commit nothing would appear
    // there at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 || !file.commit())
        throw FormatError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

QCoro::Task<void> seedFolder(FixtureScope& scope, Json value)
{
    requireObject(value, "the value");
    if (scope.scratchFolder.isEmpty())
        throw FormatError(QStringLiteral("this run has no folder of its own"));
    const QString root = QDir(scope.scratchFolder).filePath(QStringLiteral("fixture-root"));
    if (!QDir().mkpath(root))
        throw FormatError(QStringLiteral("cannot make %1").arg(root));
    for (const auto& [key, entry] : value.items()) {
        const QString relative = QString::fromStdString(key);
        const auto path = PathConfinement::join(root, relative);
        // An entry has to name something strictly below the root. The root itself is refused as
        // well, since a text entry for it would try to put a file where the folder is.
        if (!path || *path == root || !PathConfinement::isLexicallyInside(root, *path))
            throw FormatError(QStringLiteral("\"%1\" is not a path inside the folder").arg(relative));
        // Null makes an empty folder, text makes a file in UTF-8. Entries are handled as they
        // come, so those before a faulty one are already on disk when it throws.
        if (entry.is_null())
            QDir().mkpath(*path);
        else
            writeFile(*path, text(entry, QStringLiteral("\"%1\"").arg(relative)));
    }
    // The controller gets the root last, when the whole tree is in place; after a faulty entry it
    // keeps the root it had.
    auto& controller = scope.core.activeFileServerCtrl();
    auto setting = controller.setRoot(root);
    co_await std::move(setting);
}

// --- "fileServer": {state field: value} ---------------------------------------

using FieldSetter = std::function<void(FileServerState& state, const Json& value, const QString& what)>;

// Maps a field's JSON name to the function that checks the value and stores it in the state. The
// table is built on first use and then shared. A new state field can be seeded only after it gets
// an entry here; `what` is the quoted name that error messages show.
const std::map<QString, FieldSetter>& fileServerFields()
{
    static const std::map<QString, FieldSetter> fields = {
        {QStringLiteral("config"),
         [](FileServerState& s, const Json& v, const QString& what) {
             if (!v.is_object())
                 throw FormatError(QStringLiteral("%1 is not an object").arg(what));
             // The given keys are laid over the current configuration in its JSON form, so fields
             // left out keep their values and fromJson() sees a full object. That form also serves
             // as the list of known names: a key it lacks is refused, and so is "password", with
             // the same message.
             Json merged = s.config.toJson();
             for (const auto& [key, entry] : v.items()) {
                 if (!merged.contains(key) || key == "password")
                     throw FormatError(QStringLiteral("%1 has no field \"%2\"").arg(what, QString::fromStdString(key)));
                 merged[key] = entry;
             }
             s.config = FileServerConfig::fromJson(merged);
         }},
        {QStringLiteral("trashBytes"), [](auto& s, const Json& v, auto& w) { s.trashBytes = integer(v, w); }},
        {QStringLiteral("running"), [](auto& s, const Json& v, auto& w) { s.running = flag(v, w); }},
        {QStringLiteral("boundPort"), [](auto& s, const Json& v, auto& w) { s.boundPort = int(integer(v, w)); }},
        {QStringLiteral("lanUrls"), [](auto& s, const Json& v, auto& w) { s.lanUrls = texts(v, w); }},
        {QStringLiteral("remoteCode"), [](auto& s, const Json& v, auto& w) { s.remoteCode = text(v, w); }},
        {QStringLiteral("accountLogin"), [](auto& s, const Json& v, auto& w) { s.accountLogin = text(v, w); }},
        {QStringLiteral("deviceKey"), [](auto& s, const Json& v, auto& w) { s.deviceKey = text(v, w); }},
        {QStringLiteral("deviceName"), [](auto& s, const Json& v, auto& w) { s.deviceName = text(v, w); }},
        {QStringLiteral("accountSynced"), [](auto& s, const Json& v, auto& w) { s.accountSynced = flag(v, w); }},
        {QStringLiteral("remoteConnected"), [](auto& s, const Json& v, auto& w) { s.remoteConnected = flag(v, w); }},
        {QStringLiteral("remoteRelayHost"), [](auto& s, const Json& v, auto& w) { s.remoteRelayHost = text(v, w); }},
        {QStringLiteral("relayUnreachableHost"),
         [](auto& s, const Json& v, auto& w) { s.relayUnreachableHost = optionalText(v, w); }},
        {QStringLiteral("shares"),
         [](FileServerState& s, const Json& v, const QString& what) {
             if (!v.is_array())
                 throw FormatError(QStringLiteral("%1 is not a list").arg(what));
             // The given list replaces the shares already there; it is not merged with them.
             s.shares.clear();
             for (const Json& share : v)
                 s.shares.append(FolderShare::fromJson(share));
         }},
        {QStringLiteral("shareStatus"),
         [](FileServerState& s, const Json& v, const QString& what) {
             if (!v.is_object())
                 throw FormatError(QStringLiteral("%1 is not an object").arg(what));
             // Replaced as a whole too, so a share missing from the value has no status
             // afterwards.
             s.shareStatus.clear();
             for (const auto& [id, entry] : v.items()) {
                 // Names the entry in errors: for share "s1" the message starts with
                 // "shareStatus"["s1"].
                 const QString name = QStringLiteral("%1[\"%2\"]").arg(what, QString::fromStdString(id));
                 if (!entry.is_object())
                     throw FormatError(QStringLiteral("%1 is not an object").arg(name));
                 FolderShareStatus status;
                 // Both fields may be left out: {} means not connected, with an empty relay host.
                 // One of the wrong type throws, naming the share but not the field.
                 status.connected = flag(entry.value("connected", Json(false)), name);
                 status.relayHost = text(entry.value("relayHost", Json("")), name);
                 s.shareStatus.insert(QString::fromStdString(id), status);
             }
         }},
        {QStringLiteral("syncEnabled"), [](auto& s, const Json& v, auto& w) { s.syncEnabled = flag(v, w); }},
        {QStringLiteral("directPaused"), [](auto& s, const Json& v, auto& w) { s.directPaused = flag(v, w); }},
        {QStringLiteral("syncing"), [](auto& s, const Json& v, auto& w) { s.syncing = flag(v, w); }},
        {QStringLiteral("syncDoneBytes"), [](auto& s, const Json& v, auto& w) { s.syncDoneBytes = integer(v, w); }},
        {QStringLiteral("syncTotalBytes"), [](auto& s, const Json& v, auto& w) { s.syncTotalBytes = integer(v, w); }},
        {QStringLiteral("syncErrors"), [](auto& s, const Json& v, auto& w) { s.syncErrors = texts(v, w); }},
        {QStringLiteral("syncInfo"), [](auto& s, const Json& v, auto&) { s.syncInfo = SyncInfo::fromJson(v); }},
        {QStringLiteral("error"), [](auto& s, const Json& v, auto& w) { s.error = optionalText(v, w); }},
        {QStringLiteral("remoteAutoEnabled"),
         [](auto& s, const Json& v, auto& w) { s.remoteAutoEnabled = flag(v, w); }},
    };
    return fields;
}

QCoro::Task<void> seedFileServer(FixtureScope& scope, Json value)
{
    requireObject(value, "the value");
    auto& controller = scope.core.activeFileServerCtrl();
    // Waits for the controller before copying its state, so that the copy starts from what it
    // holds once ready.
    auto readying = controller.ready();
    co_await std::move(readying);
    // The setters work on a copy, shown in one go at the end. An unknown field or a bad value
    // therefore throws before the controller has changed, and fields not named keep their present
    // values.
    FileServerState state = controller.state();
    const auto& fields = fileServerFields();
    for (const auto& [key, entry] : value.items()) {
        const QString name = QString::fromStdString(key);
        const auto field = fields.find(name);
        if (field == fields.end())
            throw FormatError(QStringLiteral("the file server's state has no field \"%1\"").arg(name));
        field->second(state, entry, QStringLiteral("\"%1\"").arg(name));
    }
    controller.showState(std::move(state));
}

// --- "account": the account server's record of the active slot ---------------

QCoro::Task<void> seedAccount(FixtureScope& scope, Json value)
{
    // Null is a valid answer and is passed on as "no record", which differs from leaving the
    // section out: then no answer is given at all.
    std::optional<BillingAccount> record;
    if (!value.is_null())
        record = BillingAccount::fromJson(value);
    AppContainer& container = *scope.container;
    // The answer is filed under the slot active at this moment, so the slots have to be seeded
    // before. The container is used without a test, which is why this section belongs to the
    // container phase.
    container.accounts().answerAccount(container.accounts().activeSlotId().state(), std::move(record));
    co_return;
}

// --- "deviceStatus": the account server's record of this device ---------------

QCoro::Task<void> seedDeviceStatus(FixtureScope& scope, Json value)
{
    // As with the account, null answers "no record"; here the answer carries no slot id.
    std::optional<BillingDevice> record;
    if (!value.is_null())
        record = BillingDevice::fromJson(value);
    scope.container->accounts().answerDeviceStatus(std::move(record));
    co_return;
}

// --- "password": the active slot's stored account password -------------------

QCoro::Task<void> seedPassword(FixtureScope& scope, Json value)
{
    // Null is handed to the repository as an empty optional, apart from any text, and anything
    // else has to be text.
    std::optional<QString> password;
    if (!value.is_null())
        password = text(value, QStringLiteral("\"password\""));
    auto storing = scope.core.routing().setAccountPassword(password);
    co_await std::move(storing);
}

// --- "vpnStatus": the runner's status word -----------------------------------

QCoro::Task<void> seedVpnStatus(FixtureScope& scope, Json value)
{
    const QString word = text(value, QStringLiteral("the value"));
    // Checked before the push, so a misspelt word fails at once with the accepted ones listed,
    // rather than reaching the runner.
    if (!enumNames(VpnState::disconnected).contains(word))
        throw FormatError(QStringLiteral("\"%1\" is not one of %2")
                              .arg(word, enumNames(VpnState::disconnected).join(QStringLiteral(", "))));
    auto pushing = runnerOf(scope).pushStatus(word);
    co_await std::move(pushing);
    VpnStatusNotifier& status = scope.container->graph().vpnStatus();
    const VpnState expected = vpnStateFromWord(word);
    // Pushing the word does not mean the app has taken it up, so this holds the section until the
    // notifier shows it. The state is compared again after each signal, because a change may bring
    // some other state first. If it already matches, there is no wait.
    while (status.state() != expected) {
        // The limit covers one wait, not the whole loop: a change after 6 seconds to another state
        // starts a new 10 seconds. An empty result means that the time ran out.
        auto next = qCoro(&status, &NotifierBase::changed, kStatusLimit);
        if (!(co_await std::move(next)))
            throw FormatError(QStringLiteral("the app did not take up the status \"%1\"").arg(word));
    }
}

} // namespace

// Keep a section behind those it relies on: "account" reads the active id that "slots" stores, and
// "default" may name a server from "servers". One that dereferences scope.container without a test
// needs the container phase; "slots" and "default" test it and can do without.
QList<FixtureSection> coreFixtureSections()
{
    return {
        {QStringLiteral("prefs"), FixturePhase::services, seedPrefs},
        {QStringLiteral("runner"), FixturePhase::services, seedRunner},
        {QStringLiteral("slots"), FixturePhase::services, seedSlots},
        {QStringLiteral("servers"), FixturePhase::services, seedServers},
        {QStringLiteral("default"), FixturePhase::services, seedDefault},
        {QStringLiteral("folder"), FixturePhase::services, seedFolder},
        {QStringLiteral("fileServer"), FixturePhase::services, seedFileServer},
        {QStringLiteral("account"), FixturePhase::container, seedAccount},
        {QStringLiteral("deviceStatus"), FixturePhase::container, seedDeviceStatus},
        {QStringLiteral("password"), FixturePhase::services, seedPassword},
        {QStringLiteral("vpnStatus"), FixturePhase::container, seedVpnStatus},
        // The server list's marks: listed here, not registered beside the
        // screen, since the devtool links the screens twice (the library and
        // the app) and a self-registering section would register twice.
        {QStringLiteral("serverMarks"), FixturePhase::container, seedServerMarks},
    };
}

} // namespace orbvane
