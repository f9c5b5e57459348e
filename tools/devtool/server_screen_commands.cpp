// The server screens' logic over --prefs, one JSON line per run:
//   server-list show [--lang CODE]
//   server-list connect ID [--fake-runner FILE] [--calls FILE]
//   server-list delete ID --answer yes|no|dismiss
//   server-form defaults [ID]
//   server-form save [--edit ID] --fields JSON
//   server-import text TEXT | server-import file PATH
//   server-edit ID
//   qr decode FILE | qr detect JSON
// The same view-models the pages bind, without the pages.
#include "channel/in_process_messenger.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "core/routing/default_server_notifier.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"
#include "core/util/clock.h"
#include "core/util/json_qstring.h"
#include "core/util/json_variant.h"
#include "core/util/qt_timer_source.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/servers/add_server_model.h"
#include "features/servers/edit_server_screen.h"
#include "features/servers/qr_code_reader.h"
#include "features/servers/qr_scan_model.h"
#include "features/servers/server_form_model.h"
#include "features/servers/server_list_screen.h"
#include "features/servers/still_frame_source.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/fake_runner.h"
#include "tests/support/screens/recording_platform.h"
#include "theme/app_theme.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/tool_app.h"

#include <QColor>
#include <QCoroTimer>
#include <QImage>

namespace orbvane::devtool::server_screen_commands {
namespace {

using Json = nlohmann::ordered_json;

// The handlers throw these texts themselves. The CommandSyntax values at the end of the file state
// the same forms for registration, so a change of syntax has to be made in both places.
const char* const kListUsage = "usage: server-list show [--lang CODE] | server-list connect ID [--fake-runner FILE] "
                               "[--calls FILE] | server-list delete ID --answer yes|no|dismiss";
const char* const kFormUsage = "usage: server-form defaults [ID] | server-form save [--edit ID] --fields JSON";
const char* const kImportUsage = "usage: server-import text TEXT | server-import file PATH";
const char* const kEditUsage = "usage: server-edit ID";
const char* const kQrUsage = "usage: qr decode FILE | qr detect JSON";

// No server becomes null, so the "server" key is present in each line that uses this.
Json serverOrNull(const std::optional<Server>& server)
{
    return server ? serverToJson(*server) : Json();
}

void print(DevtoolContext& ctx, const Json& line)
{
    // dump() without an indent writes no line breaks, and those inside values are escaped, so each
    // result stays on one line.
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
}

// --- server-list --------------------------------------------------------------

Json tileJson(const ServerTileView& tile)
{
    Json json;
    json["id"] = tile.id;
    json["title"] = tile.title;
    json["subtitle"] = tile.subtitle;
    json["icon"] = tile.iconWord;
    // Everything but play prints as "menu", and below everything but connect prints as "edit". A
    // new enum value would silently take the second word until it gets a case of its own.
    json["trailing"] = tile.trailing == ServerTileView::Trailing::play ? "play" : "menu";
    json["tap"] = tile.tap == ServerTileView::Tap::connect ? "connect" : "edit";
    return json;
}

Json tilesJson(const QList<ServerTileView>& tiles)
{
    // Begins as a list, so that no tiles print as [] and not as null.
    Json list = Json::array();
    for (const ServerTileView& tile : tiles)
        list.push_back(tileJson(tile));
    return list;
}

Json listJson(const ServerListView& view)
{
    // A section can hold tiles directly and also groups with tiles of their own; both keys are
    // printed even when empty.
    Json sections = Json::array();
    for (const ServerSectionView& section : view.sections) {
        Json json;
        json["title"] = section.title;
        json["count"] = section.count;
        // Only the russian accent has a colour; any other prints null. name() leaves out the alpha
        // part, so a value of 0xFF0A1B2C would print as "#0A1B2C".
        json["color"] = section.accent == ServerSectionView::Accent::russian
                            ? Json(QColor::fromRgba(AppTheme::russianRoutingColor).name().toUpper())
                            : Json();
        json["tiles"] = tilesJson(section.tiles);
        Json groups = Json::array();
        // Each inner brace pair starts with a text and has two elements, so the JSON library reads
        // the outer braces as an object. One element of another shape would turn the whole into a
        // list.
        for (const ServerGroupView& group : section.groups)
            groups.push_back({{"name", group.name}, {"count", group.count}, {"tiles", tilesJson(group.tiles)}});
        json["groups"] = groups;
        sections.push_back(json);
    }
    return {{"empty", view.empty}, {"sections", sections}};
}

int serverListCommand(DevtoolContext& ctx, const QStringList& args)
{
    // The options of all three verbs are parsed together, before the verb is known; each branch
    // then reads those it needs.
    const Args words = Args::parse(args, {{"--lang", ArgKind::value, "CODE"},
                                          {"--fake-runner", ArgKind::value, "FILE"},
                                          {"--calls", ArgKind::value, "FILE"},
                                          {"--answer", ArgKind::value, "ANSWER"}});
    const QStringList& positional = words.words();
    // Without words this is empty, which matches no branch and ends in the usage error at the
    // bottom. The word count is tested along with the verb, so positional[1] exists wherever it is
    // read.
    const QString verb = positional.value(0);
    const std::optional<QString> language = words.optional("--lang");
    if (verb == QLatin1String("show") && positional.size() == 1) {
        // The app is declared before the model, here and in the other branches: the model is built
        // from the app's container and has to be destroyed first.
        ToolApp app(ctx, QString(), language);
        ServerListModel model(serverListModelDeps(app.container()), app.texts());
        print(ctx, listJson(model.state()));
        return 0;
    }
    if (verb == QLatin1String("connect") && positional.size() == 2) {
        ToolApp app(ctx, words.value("--fake-runner"), language);
        // With a scripted runner the first status is awaited before the model is made, so that
        // connectTo() does not start ahead of it.
        if (words.has("--fake-runner"))
            app.awaitFirstStatus(ctx);
        ServerListModel model(serverListModelDeps(app.container()), app.texts());
        const std::optional<QString> snack = ctx.wait(model.connectTo(positional[1]));
        // Read after connectTo() has ended, so it shows which default server is really set and not
        // merely the ID that was asked for.
        const std::optional<QString> stored = app.container().graph().defaultServerId().state();
        print(ctx, {{"snack", snack ? Json(*snack) : Json()}, {"defaultServer", stored ? Json(*stored) : Json()}});
        // Must follow the awaited connect, otherwise its calls could be missing from the file.
        if (words.has("--calls"))
            app.writeCalls(words.value("--calls"));
        // Awaited while the app still exists, since app is destroyed on return.
        ctx.wait(app.core().flush());
        return 0;
    }
    if (verb == QLatin1String("delete") && positional.size() == 2) {
        const QString answer = words.value("--answer");
        // Refused before the app is made. Leaving out --answer is a usage error too, so a delete
        // never runs on an assumed answer.
        if (!QStringList{"yes", "no", "dismiss"}.contains(answer))
            throw UsageError(kListUsage);
        ToolApp app(ctx, QString(), language);
        ServerListModel model(serverListModelDeps(app.container()), app.texts());
        // Shared, so that any copy the model makes of the callback writes to the same text. It
        // stays empty when the model never asks, and the printed title then shows that no question
        // was put.
        auto asked = std::make_shared<QString>();
        // Stands in for the confirmation dialog: it notes the question's title and answers at
        // once. Both "no" and "dismiss" answer false, so only "yes" permits the deletion.
        auto confirm = [asked, answer](QString title) -> QCoro::Task<bool> {
            *asked = title;
            co_return answer == QLatin1String("yes");
        };
        const bool deleted = ctx.wait(model.deleteServer(positional[1], confirm));
        print(ctx, {{"title", *asked}, {"deleted", deleted}});
        ctx.wait(app.core().flush());
        return 0;
    }
    throw UsageError(kListUsage);
}

// --- server-form ----------------------------------------------------------------

std::optional<Server> storedServer(AppContainer& container, const QString& id)
{
    // Either finds the server or throws; the returned optional is never empty. The optional type
    // suits the form model, which takes an empty one for a new server.
    for (const Server& server : container.core().serverList().state()) {
        if (serverId(server) == id)
            return server;
    }
    throw UsageError(QStringLiteral("no stored server has the id %1").arg(id));
}

Json formJson(const ServerFormModel& form)
{
    Json json;
    const ServerFormView& view = form.state();
    // Walks the form's field table, where each entry pairs a name with a pointer to a member of
    // the values. A field added to that table is printed without a change here.
    for (const ServerFormField& field : serverFormFields()) {
        json[field.name] = view.values.*(field.value);
        // Not a text value, so it has no entry in the table. It is inserted here to come straight
        // after "proto" in the line.
        if (QLatin1String(field.name) == QLatin1String("proto"))
            json["protoEnabled"] = view.protoEnabled;
    }
    return json;
}

// Starts from the form's present values, so fields not named in the JSON keep theirs. The form is
// set once, after the loop; an unknown name therefore throws before any of the given values has
// reached it.
void applyFields(ServerFormModel& form, const QString& text)
{
    const Json fields = Json::parse(text.toStdString(), nullptr, false);
    if (!fields.is_object())
        throw UsageError("--fields takes a JSON object of the form's values");
    ServerFormValues values = form.values();
    for (const auto& item : fields.items()) {
        const std::string name = item.key();
        const Json& value = item.value();
        const auto& all = serverFormFields();
        const auto field =
            std::find_if(all.cbegin(), all.cend(), [&](const ServerFormField& f) { return name == f.name; });
        // Values must be JSON texts, even for numbers: {"proto": 1} is refused, while {"proto":
        // "1"} passes this test and is left for the form to judge.
        if (field == all.cend() || !value.is_string())
            throw UsageError(
                QStringLiteral("--fields: %1 is not a text value of the form").arg(QString::fromStdString(name)));
        values.*(field->value) = QString::fromStdString(value.get<std::string>());
    }
    form.setValues(values);
}

int serverFormCommand(DevtoolContext& ctx, const QStringList& args)
{
    const Args words = Args::parse(args, {{"--edit", ArgKind::value, "ID"}, {"--fields", ArgKind::value, "JSON"}});
    const QStringList& positional = words.words();
    const QString verb = positional.value(0);
    // Made before the verb is looked at, because both verbs need its texts and container.
    ToolApp app(ctx, QString(), std::nullopt);
    if (verb == QLatin1String("defaults") && positional.size() <= 2) {
        // With an ID the form is filled from that stored server, and an unknown ID throws. Without
        // one it shows the values a new server starts with.
        const std::optional<Server> edited =
            positional.size() == 2 ? storedServer(app.container(), positional[1]) : std::nullopt;
        print(ctx, formJson(ServerFormModel(app.texts(), edited)));
        return 0;
    }
    // --fields is required: a save without it falls through to the usage error.
    if (verb == QLatin1String("save") && positional.size() == 1 && words.has("--fields")) {
        std::optional<Server> stored;
        QString snack;
        if (words.has("--edit")) {
            const QString id = words.value("--edit");
            // The form is filled from the stored server first and the given fields are laid over
            // it, so a partial --fields changes only what it names.
            ServerFormModel form(app.texts(), storedServer(app.container(), id));
            applyFields(form, words.value("--fields"));
            EditServerModel edit(editServerModelDeps(app.container()), id, app.texts());
            // An answer here is the reason for a refusal; no answer means the save went through.
            const std::optional<QString> refused = ctx.wait(edit.save(form));
            snack = refused.value_or(QString());
            // Fetched again from the server list, so the line shows what was stored and not what
            // was typed. After a refusal stored stays empty and "server" prints null.
            if (!refused)
                stored = storedServer(app.container(), id);
        } else {
            ServerFormModel form(app.texts(), std::nullopt);
            applyFields(form, words.value("--fields"));
            AddServerModel add(app.container().core().serverList(), app.container().platform(), app.texts());
            // Adding reports in one outcome both the message and the server, so no second look at
            // the list is needed as it is for an edit.
            const AddServerModel::Outcome outcome = ctx.wait(add.saveManual(form));
            snack = outcome.snack;
            stored = outcome.server;
        }
        // An empty message prints as null, in the same way for both paths.
        print(ctx, {{"snack", snack.isEmpty() ? Json() : Json(snack)}, {"server", serverOrNull(stored)}});
        ctx.wait(app.core().flush());
        return 0;
    }
    throw UsageError(kFormUsage);
}

// --- server-import, server-edit -------------------------------------------------

int serverImportCommand(DevtoolContext& ctx, const QStringList& args)
{
    // The raw words are counted without the option parser, so a text that begins with dashes is
    // still taken as the text to import.
    if (args.size() != 2)
        throw UsageError(kImportUsage);
    ToolApp app(ctx, QString(), std::nullopt);
    AddServerModel add(app.container().core().serverList(), app.container().platform(), app.texts());
    if (args[0] == QLatin1String("text")) {
        const AddServerModel::Outcome outcome = ctx.wait(add.importText(args[1]));
        // A text import leaves its error in the model's state, while a file import reports through
        // the outcome's snack. That is why the two lines have different keys, "error" and "snack".
        const QString& error = add.state().importError;
        print(ctx, {{"error", error.isEmpty() ? Json() : Json(error)}, {"server", serverOrNull(outcome.server)}});
    } else if (args[0] == QLatin1String("file")) {
        const AddServerModel::Outcome outcome = ctx.wait(add.importConfFile(args[1]));
        print(ctx, {{"snack", outcome.snack.isEmpty() ? Json() : Json(outcome.snack)},
                    {"server", serverOrNull(outcome.server)}});
    } else {
        throw UsageError(kImportUsage);
    }
    // Reached by both kinds of import, also when one has failed.
    ctx.wait(app.core().flush());
    return 0;
}

int serverEditCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.size() != 1)
        throw UsageError(kEditUsage);
    ToolApp app(ctx, QString(), std::nullopt);
    // Only made to read its first state; nothing is saved, so this command has no flush.
    EditServerModel edit(editServerModelDeps(app.container()), args[0], app.texts());
    // Indexed by the numeric value of the body enum. The words must stay in the enum's order, and
    // a new enum value needs a word here, or the index runs past the end.
    static const char* const kBodies[] = {"notFound", "preset", "form"};
    print(ctx, {{"state", kBodies[int(edit.state().body)]}, {"title", edit.state().title}});
    return 0;
}

// --- qr ---------------------------------------------------------------------------

QList<std::optional<QString>> detectionOf(const Json& texts)
{
    // Turns one detection into the list the scan model takes: ["a", null] becomes the text "a"
    // followed by an empty optional. Any other element type is a usage error.
    if (!texts.is_array())
        throw UsageError("qr detect: each detection is a list of texts or nulls");
    QList<std::optional<QString>> detection;
    for (const Json& text : texts) {
        if (text.is_null())
            detection.append(std::nullopt);
        else if (text.is_string())
            detection.append(QString::fromStdString(text.get<std::string>()));
        else
            throw UsageError("qr detect: each detection is a list of texts or nulls");
    }
    return detection;
}

int qrCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.size() != 2)
        throw UsageError(kQrUsage);
    if (args[0] == QLatin1String("decode")) {
        const QImage image(args[1]);
        // QImage reports a missing file and an unknown format alike, as a null image, so both get
        // this message.
        if (image.isNull())
            throw UsageError(QStringLiteral("%1 is not a picture").arg(args[1]));
        // Takes the first code that has a text, passing over those without one and those with an
        // empty one. If no code qualifies, the command prints an error and returns 1.
        for (const std::optional<QString>& text : QrCodeReader::read(image)) {
            if (text && !text->isEmpty()) {
                ctx.out() << *text << "\n";
                return 0;
            }
        }
        ctx.err() << "no QR code\n";
        return 1;
    }
    if (args[0] == QLatin1String("detect")) {
        // Two levels of lists are expected: [["a"], [null, "b"]] is two detections, the second
        // with two codes. Only the outer list is checked here; detectionOf() checks each inner
        // one.
        const Json detections = Json::parse(args[1].toStdString(), nullptr, false);
        if (!detections.is_array())
            throw UsageError("qr detect takes a JSON list of detections");
        // Declared before the model that is given it, so it is destroyed after the model.
        Executors executors(Executors::Options{1, 1});
        // Gets a still frame source, as the detections come from the command line through
        // detect(). The language is fixed to English, so the output does not depend on the
        // system's.
        QrScanModel model(std::make_unique<StillFrameSource>(), executors,
                          lookupAppLocalizations(LocaleTag::parse(u"en")));
        int closed = 0;
        // Counts only the first change that shows a result. The seen flag lives in the mutable
        // lambda and lasts from one signal to the next, so closed ends as 0 or 1 however many
        // changes follow. Connected before start() so that no change is missed.
        QObject::connect(&model, &NotifierBase::changed, [&model, &closed, seen = false]() mutable {
            if (model.state().result && !seen) {
                seen = true;
                ++closed;
            }
        });
        model.start();
        // Feeds every detection in order, even after a result is there, which lets a run show how
        // the model treats late ones. A malformed detection throws before anything is printed.
        for (const Json& detection : detections)
            model.detect(detectionOf(detection));
        const std::optional<QString>& result = model.state().result;
        print(ctx, {{"result", result ? Json(*result) : Json()}, {"closed", closed}});
        return 0;
    }
    throw UsageError(kQrUsage);
}

} // namespace

// These stand outside the unnamed namespace, but a const at namespace level is local to its source
// file anyway, so the names cannot clash with those elsewhere.
const CommandSyntax kServerList{
    "server-list",
    {"show [--lang CODE]", "connect ID [--fake-runner FILE] [--calls FILE]", "delete ID --answer yes|no|dismiss"},
    "the server list page's logic over --prefs (one JSON line)"};
const CommandSyntax kServerForm{"server-form",
                                {"defaults [ID]", "save [--edit ID] --fields JSON"},
                                "the server form's values and its save over --prefs"};
const CommandSyntax kServerImport{
    "server-import", {"text TEXT", "file PATH"}, "the add-server page's import over --prefs"};
const CommandSyntax kServerEdit{"server-edit", {"ID"}, "what the edit page of ID shows (--prefs)"};
const CommandSyntax kQr{
    "qr", {"decode FILE", "detect JSON"}, "the first QR text of a picture; the scan page's handling of detections"};
ORBVANE_DEVTOOL_COMMAND(kServerList, serverListCommand);
ORBVANE_DEVTOOL_COMMAND(kServerForm, serverFormCommand);
ORBVANE_DEVTOOL_COMMAND(kServerImport, serverImportCommand);
ORBVANE_DEVTOOL_COMMAND(kServerEdit, serverEditCommand);
ORBVANE_DEVTOOL_COMMAND(kQr, qrCommand);

} // namespace orbvane::devtool::server_screen_commands
