// webdav-conn parse-url TEXT | urls CONN.json
// webdav-conn [--api-bases URL,URL] [--fs-state FILE] list|add NAME URL [--user U] [--pass P]
//     |update CONN.json|remove ID|sync
// webdav-conn form [--initial CONN.json] [--name N] [--address A] [--login L] [--password P] [--paste TEXT]
// webdav-conn cards --fs-state FILE
// webdav-mount [--backend gio|osascript] CONN.json
// The WebDAV client's saved connections, its form, its cards and its mount.
#include "core/app/core_services.h"
#include "core/fileserver/file_server_state.h"
#include "core/storage/preference_store.h"
#include "core/webdavclient/webdav_client_controller.h"
#include "core/webdavclient/webdav_mount.h"
#include "core/webdavclient/webdav_shown_list.h"
#include "features/webdavclient/connection_form_model.h"
#include "features/webdavclient/webdav_client_list_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/screen_options.h"
#include "tools/devtool/tool_app.h"

#include <QUuid>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::webdav_client_commands {
namespace {

using Json = nlohmann::ordered_json;

// The language is fixed to English, so the form's and the cards' texts don't change with the
// machine's locale.
AppLocalizations englishTexts()
{
    return lookupAppLocalizations(LocaleTag::parse(u"en"));
}

// Writes one compact JSON line. Json is ordered_json, so the keys come out in the order the
// callers list them.
void print(DevtoolContext& ctx, const Json& json)
{
    ctx.out() << QString::fromStdString(json.dump()) << "\n";
}

Json connectionsJson(const QList<WebDavConnection>& list)
{
    // Starting from an explicit array makes an empty list print as [], where a default Json would
    // print null.
    Json array = Json::array();
    for (const WebDavConnection& connection : list)
        array.push_back(connection.toJson());
    return array;
}

// The shape check comes before fromJson, so a file holding a list or a bare string ends as a usage
// error that names the file.
WebDavConnection readConnection(DevtoolContext& ctx, const QString& file)
{
    const Json json = ctx.readJsonInput(file);
    if (!json.is_object())
        throw UsageError(QStringLiteral("%1 does not hold a connection object").arg(file).toStdString());
    return WebDavConnection::fromJson(json);
}

// A missing key and a key holding something other than text both give a null QString, with no
// error. The caller has already made sure that json is an object.
QString textField(const Json& json, const char* key)
{
    const auto found = json.find(key);
    return found != json.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// The file server's state as far as the list needs it: {"config":
// {...with "username" and "password"}, "accountLogin", "remoteCode",
// "remoteRelayHost"}.
FileServerState readFileServerState(DevtoolContext& ctx, const QString& file)
{
    FileServerState state;
    // Without --fs-state the verbs of the saved list still run, against a default state.
    if (file.isEmpty())
        return state;
    const Json json = ctx.readJsonInput(file);
    if (!json.is_object())
        throw UsageError(QStringLiteral("%1 does not hold an object").arg(file).toStdString());
    // The object is const, and the const operator[] must not be asked for a key that is absent, so
    // contains() has to come first. Without "config" the default one stays.
    if (json.contains("config"))
        state.config = FileServerConfig::fromJson(json["config"]);
    state.accountLogin = textField(json, "accountLogin");
    state.remoteCode = textField(json, "remoteCode");
    state.remoteRelayHost = textField(json, "remoteRelayHost");
    state.deviceKey = textField(json, "deviceKey");
    return state;
}

// --- parse-url, urls ------------------------------------------------------------------

const CommandSyntax kConnSyntax{
    "webdav-conn",
    {"parse-url TEXT", "urls CONN.json",
     "[--api-bases URL,URL] [--fs-state FILE] list|add NAME URL [--user U] [--pass P]|update CONN.json|remove ID|sync",
     "form [--initial CONN.json] [--name N] [--address A] [--login L] [--password P] [--paste TEXT]",
     "cards --fs-state FILE"},
    "the WebDAV client's saved connections (global --prefs, --keychain), its form and its cards; JSON on stdout"};

// One table serves every verb, so parsing accepts an option that the chosen verb doesn't read. The
// two credential pairs are separate: add reads --user and --pass, form reads --login and
// --password.
const ArgTable kConnOptions{
    {"--api-bases", ArgKind::value, "URL,URL"},
    {"--fs-state", ArgKind::value, "FILE"},
    {"--user", ArgKind::value, "U"},
    {"--pass", ArgKind::value, "P"},
    {"--initial", ArgKind::value, "CONN.json"},
    {"--name", ArgKind::value, "N"},
    {"--address", ArgKind::value, "A"},
    {"--login", ArgKind::value, "L"},
    {"--password", ArgKind::value, "P"},
    {"--paste", ArgKind::value, "TEXT"},
};

// Index 0 is the verb itself, so operands start at 1. For "add Home" the words are add and Home;
// asking for index 2 finds a size of 2 and throws "webdav-conn add needs a URL".
QString word(const Args& args, int index, const char* what)
{
    if (args.words().size() <= index)
        throw UsageError(
            QStringLiteral("webdav-conn %1 needs %2").arg(args.words().value(0), QLatin1String(what)).toStdString());
    return args.words()[index];
}

// --- the saved list ----------------------------------------------------------------------

std::optional<BillingApiOptions> billingOf(const QString& apiBases)
{
    if (apiBases.isEmpty())
        return std::nullopt;
    return ScreenOptions::parseApiBases(apiBases);
}

// Runs one verb against the saved connections and prints the list as it stands afterwards. The
// verbs share the start, the waiting and the output, and differ only in the branch in the middle.
int savedList(DevtoolContext& ctx, const Args& args)
{
    const QString verb = args.words().value(0);
    // Read before the app is built, so an unreadable state file stops the command before any
    // connection is changed.
    const FileServerState fileServer = readFileServerState(ctx, args.value("--fs-state"));
    ToolApp app(ctx, {}, std::nullopt, billingOf(args.value("--api-bases")));
    CoreServices& core = app.core();
    // The controller is built from the app's services and declared after the app, so it is
    // destroyed first.
    WebDavClientController controller(core.preferences(), core.keychain(), core.billing(), core.routing());
    // The controller has to settle before a verb changes its list or the output reads it.
    ctx.wait(controller.settled());
    if (verb == QLatin1String("add")) {
        // Each add makes a fresh random id, so adding the same name and URL twice passes two
        // different ids. The braces evaluate left to right, so a missing NAME is reported before a
        // missing URL.
        ctx.wait(controller.add({QUuid::createUuid().toString(QUuid::WithoutBraces), word(args, 1, "a NAME"),
                                 word(args, 2, "a URL"), args.value("--user"), args.value("--pass")}));
    } else if (verb == QLatin1String("update")) {
        ctx.wait(controller.update(readConnection(ctx, word(args, 1, "a CONN.json"))));
    } else if (verb == QLatin1String("remove")) {
        // Takes the id that list prints under "saved", not the connection's name.
        ctx.wait(controller.remove(word(args, 1, "an ID")));
    } else if (verb != QLatin1String("list") && verb != QLatin1String("sync")) {
        // list and sync have no step of their own; the settling before and after is all they do.
        // Since webdavConn forwards each verb it doesn't know, a mistyped one is rejected here,
        // after the app has started.
        throw UsageError(QStringLiteral("unknown webdav-conn verb %1").arg(verb).toStdString());
    }
    // The order matters: pushes are waited for first, then the core is flushed, and only then are
    // the list and the flag read for printing.
    ctx.wait(controller.pushesSettled());
    ctx.wait(core.flush());
    // A key that was never written counts as not synced.
    const bool syncedOnce = core.preferences().getBool(controller.syncedOnceKey()).value_or(false);
    // "saved" is the controller's own list; "shown" is the same list passed through
    // shownWebDavConnections with the file server's state, so the two can be compared.
    print(ctx, Json{{"saved", connectionsJson(controller.state())},
                    {"shown", connectionsJson(shownWebDavConnections(controller.state(), fileServer))},
                    {"syncedOnce", syncedOnce}});
    return 0;
}

// --- form, cards ---------------------------------------------------------------------------

int form(DevtoolContext& ctx, const Args& args)
{
    std::optional<WebDavConnection> initial;
    if (args.has("--initial"))
        initial = readConnection(ctx, args.value("--initial"));
    ConnectionFormModel model(englishTexts(), initial);
    // has() separates an option given as empty text from one left out: --name "" passes the empty
    // text to the model, while no --name leaves what --initial put there.
    if (args.has("--name"))
        model.setName(args.value("--name"));
    if (args.has("--address"))
        model.setAddress(args.value("--address"));
    if (args.has("--login"))
        model.setLogin(args.value("--login"));
    if (args.has("--password"))
        model.setPassword(args.value("--password"));
    // Pasting comes after the single fields, so it acts on a form that already holds them.
    if (args.has("--paste"))
        model.paste(args.value("--paste"));
    // Submitting has to come before the view is printed, so that the error and the fields are
    // those after the attempt.
    const auto result = model.submit();
    const ConnectionFormView& view = model.state();
    // The error is printed as the key of its text, not as the translated sentence. When submit()
    // yields no connection, "result" is null, and the exit code is still 0.
    print(ctx, Json{{"fields",
                     {{"name", view.name.toStdString()},
                      {"address", view.address.toStdString()},
                      {"login", view.login.toStdString()},
                      {"password", view.password.toStdString()}}},
                    {"error", view.error ? Json("wcNeedNameAddr") : Json()},
                    {"result", result ? result->toJson() : Json()}});
    return 0;
}

// Turns a card's menu value into the key of its label. Whatever isn't copy, share or edit comes
// out as "Delete", so a new menu value needs its own branch here.
const char* menuKey(const QString& value)
{
    if (value == QLatin1String("copy"))
        return "wcCopyLink";
    if (value == QLatin1String("share"))
        return "Share";
    if (value == QLatin1String("edit"))
        return "wcEdit";
    return "Delete";
}

int cards(DevtoolContext& ctx, const Args& args)
{
    const FileServerState fileServer = readFileServerState(ctx, args.required("--fs-state", "cards needs --fs-state"));
    QList<WebDavConnection> saved;
    // Without a preference file no app is started, and the cards come from the file server's state
    // alone.
    if (!ctx.prefsPath.isEmpty()) {
        ToolApp app(ctx, {}, std::nullopt, billingOf(args.value("--api-bases")));
        CoreServices& core = app.core();
        WebDavClientController controller(core.preferences(), core.keychain(), core.billing(), core.routing());
        ctx.wait(controller.settled());
        // The list is copied out because the controller and the app end with this block, while the
        // cards are built after it.
        saved = controller.state();
        ctx.wait(core.flush());
    }
    const AppLocalizations texts = englishTexts();
    Json out = Json::array();
    for (const WebDavConnection& connection : shownWebDavConnections(saved, fileServer)) {
        const WebDavCardView card = WebDavClientListModel::cardOf(connection, texts);
        Json menu = Json::array();
        for (const QString& value : card.menu)
            menu.push_back(menuKey(value));
        // A connection without a name prints the key "wcTitle" as its QR title in place of the
        // card's text; a named one prints the card's own title.
        out.push_back(Json{{"id", card.id.toStdString()},
                           {"title", card.title.toStdString()},
                           {"subtitle", card.subtitle.toStdString()},
                           {"menu", menu},
                           {"qr",
                            {{"payload", card.qrPayload.toStdString()},
                             {"title", connection.name.isEmpty() ? std::string("wcTitle") : card.qrTitle.toStdString()},
                             {"caption", card.qrCaption.toStdString()}}}});
    }
    print(ctx, out);
    return 0;
}

// Picks the handler by the first word. parse-url, urls and form work without starting the app; a
// verb not named here goes to savedList, which does the final check.
int webdavConn(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kConnOptions);
    const QString verb = args.words().value(0);
    if (verb == QLatin1String("parse-url")) {
        const ParsedWebDavUrl parsed = WebDavConnection::parseUrl(word(args, 1, "a TEXT"));
        print(ctx, Json{{"url", parsed.url.toStdString()},
                        {"username", parsed.username.toStdString()},
                        {"password", parsed.password.toStdString()}});
        return 0;
    }
    if (verb == QLatin1String("urls")) {
        const WebDavConnection connection = readConnection(ctx, word(args, 1, "a CONN.json"));
        print(ctx, Json{{"connectUrl", connection.connectUrl().toStdString()},
                        {"authUrl", connection.authUrl().toStdString()}});
        return 0;
    }
    if (verb == QLatin1String("form"))
        return form(ctx, args);
    if (verb == QLatin1String("cards"))
        return cards(ctx, args);
    if (verb.isEmpty())
        throw UsageError("webdav-conn needs a verb");
    return savedList(ctx, args);
}

// --- mount ------------------------------------------------------------------------------------

const CommandSyntax kMountSyntax{"webdav-mount",
                                 {"[--backend gio|osascript] CONN.json"},
                                 "mounts a saved connection as a drive with the system's tool; {\"ok\",\"message\"}"};
const ArgTable kMountOptions{{"--backend", ArgKind::value, "gio|osascript"}};

int webdavMount(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kMountOptions);
    if (args.words().size() != 1)
        throw UsageError("webdav-mount needs one CONN.json");
    // The system's backend is the default, and --backend replaces it only when backendNamed knows
    // the name.
    WebDavMount::Backend backend = WebDavMount::systemBackend();
    if (args.has("--backend")) {
        const auto named = WebDavMount::backendNamed(args.value("--backend"));
        if (!named)
            throw UsageError("--backend is gio or osascript");
        backend = *named;
    }
    // The temporary WebDavMount lives until the end of this full expression, which includes the
    // wait, so the mount task can use it throughout. The connection is read first, so a bad file
    // throws before mounting begins.
    const WebDavMountResult result = ctx.wait(WebDavMount(backend).mount(readConnection(ctx, args.words().first())));
    print(ctx, Json{{"ok", result.ok}, {"message", result.message.toStdString()}});
    // The message is printed either way; the exit code tells a script whether the mount worked.
    return result.ok ? 0 : 1;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kConnSyntax, webdavConn);
ORBVANE_DEVTOOL_COMMAND(kMountSyntax, webdavMount);

} // namespace orbvane::devtool::webdav_client_commands
