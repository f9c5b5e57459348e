// per-app: the per-app routing page's logic over --prefs, one JSON line.
//   per-app list --fake-runner F [--search Q] [--system] [--calls C]
//       {"state": "list"|"error", "text": the error row, "Nothing found" or
//        null, "rows": [{"packageName", "appName", "subtitle", "value": the
//        drop-down's selected value or null, "items": [values]}]}
//   per-app set PKG VALUE --uid N --fake-runner F [--calls C]
//       the choice made as the page makes it; prints the stored rules
// F is the fake runner's script; C gets the runner's calls as JSON lines.
#include "core/app/core_graph.h"
#include "core/i18n/locale_tag.h"
#include "core/models/app_route_rule.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/util/json_qstring.h"
#include "features/container/app_container.h"
#include "features/routing/routing_screen.h"
#include "features/routing/routing_screen_memory.h"
#include "features/routing/routing_screen_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/scripted_app.h"

namespace orbvane::devtool::per_app_command {
namespace {

using Json = nlohmann::ordered_json;

// A fourth member of true marks an option the command cannot run without; requireMarked() checks
// those after parsing.
const ArgTable kListOptions{{"--fake-runner", ArgKind::value, "F", true},
                            {"--search", ArgKind::value, "Q"},
                            {"--system", ArgKind::flag},
                            {"--calls", ArgKind::value, "C"}};
const ArgTable kSetOptions{{"--uid", ArgKind::value, "N", true},
                           {"--fake-runner", ArgKind::value, "F", true},
                           {"--calls", ArgKind::value, "C"}};

// The option lists come from the tables that parse() reads, so this text follows them. The words
// in kSyntax below are spelled out by hand and need the same change when an option is added.
QString usage()
{
    return QStringLiteral("usage: per-app list %1 | per-app set PKG VALUE %2")
        .arg(Args::usage(kListOptions), Args::usage(kSetOptions));
}

// A default-made Json is null, so an empty text prints as null and not as "".
Json orNull(const QString& text)
{
    return text.isEmpty() ? Json() : Json(text);
}

Json listJson(const RoutingScreenView& view)
{
    Json rows = Json::array();
    for (const RoutingAppRow& row : view.rows) {
        Json items = Json::array();
        for (const RoutingChoice& item : row.items)
            items.push_back(item.value);
        rows.push_back(Json{{"packageName", row.packageName},
                            {"appName", row.appName},
                            {"subtitle", row.subtitle},
                            {"value", row.value ? Json(*row.value) : Json()},
                            {"items", items}});
    }
    // A body that is neither error nor list still prints "list" as its state. Its message then
    // goes into "text", with empty rows if the view has none, while a plain list prints null there
    // whatever view.text holds.
    const bool failed = view.body == RoutingScreenView::Body::error;
    return Json{{"state", failed ? "error" : "list"},
                {"text", view.body == RoutingScreenView::Body::list ? Json() : orNull(view.text)},
                {"rows", rows}};
}

int list(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kListOptions);
    if (!args.words().isEmpty())
        throw UsageError(usage());
    args.requireMarked(QStringLiteral("per-app list"));
    ScriptedApp app(ctx, args.value("--fake-runner"));
    // The search text and the system switch reach the model through the container's memory, not
    // through a call on the model, so they are stored before the model is built and opened.
    RoutingScreenMemory& memory = app.container().routingScreenMemory();
    memory.query = args.value("--search");
    memory.includeSystem = args.flag("--system");
    // The texts are fixed to English, so the output does not change with the user's language. The
    // model comes after app so that it is destroyed first, while the container it was built from
    // still exists.
    RoutingScreenModel model(routingScreenModelDeps(app.container()), lookupAppLocalizations(LocaleTag::parse(u"en")));
    ctx.wait(model.open());
    ctx.out() << QString::fromStdString(listJson(model.state()).dump()) << "\n";
    // Comes after the wait, so the calls made by open() are among those written.
    app.writeCalls(args.value("--calls"));
    ctx.flush();
    return 0;
}

int set(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kSetOptions);
    // Exactly PKG and VALUE; a missing or an extra word ends in the usage text.
    if (args.words().size() != 2)
        throw UsageError(usage());
    args.requireMarked(QStringLiteral("per-app set"));
    // --uid is a marked option, so the check above comes first and 0 is only the fallback that
    // number() takes.
    const qint64 uid = args.number("--uid", 0);
    ScriptedApp app(ctx, args.value("--fake-runner"));
    RoutingScreenModel model(routingScreenModelDeps(app.container()), lookupAppLocalizations(LocaleTag::parse(u"en")));
    ctx.wait(model.choose(args.words().at(0), uid, args.words().at(1)));
    // All the rules held after the choice are printed, not just the one for PKG, so a caller can
    // also see what happened to the others.
    Json rules = Json::array();
    for (const AppRouteRule& rule : app.container().graph().routingRules().state())
        rules.push_back(rule.toJson());
    ctx.out() << QString::fromStdString(rules.dump()) << "\n";
    app.writeCalls(args.value("--calls"));
    ctx.flush();
    return 0;
}

int perAppCommand(DevtoolContext& ctx, const QStringList& args)
{
    // value(0) gives an empty string when there are no words, so a bare "per-app" falls through to
    // the usage error.
    const QString sub = args.value(0);
    if (sub == QLatin1String("list"))
        return list(ctx, args.mid(1));
    if (sub == QLatin1String("set"))
        return set(ctx, args.mid(1));
    throw UsageError(usage());
}

} // namespace

// Stands outside the unnamed namespace, but a const at namespace scope is local to its file
// anyway.
const CommandSyntax kSyntax{
    "per-app",
    {"list --fake-runner F [--search Q] [--system] [--calls C]", "set PKG VALUE --uid N --fake-runner F [--calls C]"},
    "the per-app routing page's logic"};
ORBVANE_DEVTOOL_COMMAND(kSyntax, perAppCommand);

} // namespace orbvane::devtool::per_app_command
