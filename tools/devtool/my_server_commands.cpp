// my-server view|dialog|manual|paste-prefill: the my-server page's model.
//   view --fixture FILE [--width W]   the page as one JSON object (keys of
//                                     the catalogue, texts in English)
//   dialog port|mtu|wg-port TEXT --fixture FILE   {"applied": N|null}
//   manual --host H --port P --uuid U --pbk K [--sid S] [--sni X] [--lan L]
//                                     {"link": TEXT} or {"error": KEY}
//   paste-prefill TEXT                {"prefill": TEXT}
#include "core/util/json_qstring.h"
#include "features/myserver/fixture_vless_server_port.h"
#include "features/myserver/fixture_wg_server_port.h"
#include "features/myserver/manual_server_dialog_model.h"
#include "features/myserver/my_server_fixture_sections.h"
#include "features/myserver/my_server_page_model.h"
#include "features/myserver/my_server_rules.h"
#include "features/myserver/my_server_screen.h"
#include "features/myserver/my_server_wg_section.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_my_server_questions.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/screen_session.h"

namespace orbvane::devtool::my_server_commands {
namespace {

using Json = nlohmann::ordered_json;

const ArgTable kViewOptions{{"--fixture", ArgKind::value, "FILE", true}, {"--width", ArgKind::value, "W"}};
const ArgTable kDialogOptions{{"--fixture", ArgKind::value, "FILE", true}};
const ArgTable kManualOptions{{"--host", ArgKind::value, "H", true}, {"--port", ArgKind::value, "P", true},
                              {"--uuid", ArgKind::value, "U", true}, {"--pbk", ArgKind::value, "K", true},
                              {"--sid", ArgKind::value, "S"},        {"--sni", ArgKind::value, "X"},
                              {"--lan", ArgKind::value, "L"}};

const CommandSyntax kSyntax{"my-server",
                            {"view " + Args::usage(kViewOptions),
                             "dialog port|mtu|wg-port TEXT " + Args::usage(kDialogOptions),
                             "manual " + Args::usage(kManualOptions), "paste-prefill TEXT"},
                            "the my-server page: what it shows for a fixture (one JSON object, catalogue keys and "
                            "English texts), what a port or MTU entry applies, the link the manual dialog builds and "
                            "what the paste dialog starts with"};

Json text(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json();
}

Json key(const std::optional<ShownText>& value)
{
    return value ? Json(value->key.toStdString()) : Json();
}

Json pageJson(const MyServerPageView& page, const MyServerWgSectionView& wg)
{
    Json out = Json::object();
    out["groups"] = {{"client", page.openClient}, {"vless", page.openVless}, {"wg", wg.open}};
    out["power"] = {{"status", page.power.status.key.toStdString()},
                    {"colour", statusRoleName(page.power.colour).toStdString()},
                    {"error", key(page.power.error)},
                    {"button", page.power.button.key.toStdString()},
                    {"enabled", page.power.enabled}};
    out["access"] = {{"host", page.access.host.toStdString()}, {"line", page.access.line.key.toStdString()}};
    Json details;
    if (page.link.details) {
        details = Json::array();
        for (const MyServerParamRow& row : *page.link.details)
            details.push_back(Json::array({row.label.key.toStdString(), row.value.toStdString(), row.copyEnabled}));
    }
    out["link"] = {{"text", text(page.link.link)},
                   {"empty", key(page.link.empty)},
                   {"buttonsEnabled", page.link.buttonsEnabled},
                   {"details", details}};
    Json row;
    if (page.connectRow) {
        Json items = Json::array();
        for (const MyServerTargetItem& item : page.connectRow->items)
            items.push_back(item.id.toStdString());
        row = {{"target", page.connectRow->target.toStdString()},
               {"button", page.connectRow->button.key.toStdString()},
               {"items", items},
               {"sideBySide", page.connectRow->sideBySide},
               {"enabled", page.connectRow->enabled}};
    }
    out["connectRow"] = row;
    Json tiles = Json::array();
    for (const MyServerTileView& tile : page.tiles)
        tiles.push_back({{"id", tile.id.toStdString()},
                         {"title", tile.title.toStdString()},
                         {"subtitle", tile.subtitle.toStdString()},
                         {"isDefault", tile.isDefault},
                         {"internetVia", tile.internetVia},
                         {"exitRow", text(tile.exitRow)},
                         {"subnet", tile.subnet.toStdString()}});
    out["tiles"] = tiles;
    out["clientEmpty"] = page.clientEmpty;
    out["lanHelp"] = page.lanHelp;
    Json devices = Json::array();
    for (const MyServerWgDeviceView& device : wg.devices)
        devices.push_back({{"title", device.title.toStdString()},
                           {"subtitle", device.subtitle.toStdString()},
                           {"conf", text(device.conf)}});
    out["wg"] = {{"status", wg.power.status.key.toStdString()},
                 {"error", key(wg.power.error)},
                 {"devices", devices},
                 {"route", text(wg.route)},
                 {"settings",
                  {{"port", wg.port.toStdString()},
                   {"mtu", wg.mtu.toStdString()},
                   {"subnet", wg.subnet.toStdString()},
                   {"home", wg.home.toStdString()}}}};
    return out;
}

ScreenOptions sessionOptions(const QString& fixture, int width)
{
    ScreenOptions options;
    options.route = QStringLiteral("/my-server");
    options.fixtureFile = fixture;
    options.width = width;
    options.height = 800;
    options.language = QStringLiteral("en");
    return options;
}

MyServerScreen& screenOf(ScreenSession& session)
{
    auto* screen = qobject_cast<MyServerScreen*>(session.view().shell()->page());
    if (!screen)
        throw AppError("the my-server page did not open");
    return *screen;
}

int view(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kViewOptions);
    args.requireMarked(QStringLiteral("my-server view"));
    if (!args.words().isEmpty())
        throw kSyntax.usageError();
    const int width = int(args.number("--width", 1200));
    if (width <= 0)
        throw UsageError("--width needs a positive number");
    ScreenSession session(ctx, sessionOptions(args.value("--fixture"), width));
    MyServerScreen& screen = screenOf(session);
    ScreenSession::settle();
    // The row gets the whole width asked for, whatever the shell takes.
    screen.model().setAvailableWidth(width);
    ctx.out() << QString::fromStdString(pageJson(screen.model().state(), screen.wgSection().model().state()).dump())
              << "\n";
    session.finish();
    return 0;
}

int dialog(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kDialogOptions);
    args.requireMarked(QStringLiteral("my-server dialog"));
    if (args.words().size() != 2)
        throw kSyntax.usageError();
    const QString which = args.words()[0];
    const QString entry = args.words()[1];
    if (which != QLatin1String("port") && which != QLatin1String("mtu") && which != QLatin1String("wg-port"))
        throw kSyntax.usageError();
    ScreenSession session(ctx, sessionOptions(args.value("--fixture"), 1200));
    AppContainer& container = session.container();
    // Whatever the fixture holds, no real server is touched.
    FixtureVlessServerPort& vless = vlessStandIn(container);
    FixtureWgServerPort& wg = wgStandIn(container);
    auto dialogs = std::make_shared<test::RecordingMyServerQuestions>();
    dialogs->formAnswers = {QStringList{entry}};
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    std::optional<qint64> applied;
    if (which == QLatin1String("port")) {
        MyServerPageModel model(myServerPageModelDeps(container), texts, dialogs);
        ctx.wait(model.editPort());
        if (dialogs->refusals.isEmpty())
            applied = vless.state().params.port;
    } else {
        MyServerWgSectionModel model(myServerWgSectionModelDeps(container), texts, dialogs);
        ctx.wait(which == QLatin1String("mtu") ? model.editMtu() : model.editPort());
        if (dialogs->refusals.isEmpty())
            applied = which == QLatin1String("mtu") ? wg.state().params.mtu : wg.state().params.port;
    }
    ctx.out() << QString::fromStdString(Json{{"applied", applied ? Json(*applied) : Json()}}.dump()) << "\n";
    session.finish();
    return 0;
}

int manual(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kManualOptions);
    args.requireMarked(QStringLiteral("my-server manual"));
    if (!args.words().isEmpty())
        throw kSyntax.usageError();
    QStringList values(ManualServerDialogModel::fieldCount);
    values[ManualServerDialogModel::host] = args.value("--host");
    values[ManualServerDialogModel::port] = args.value("--port");
    values[ManualServerDialogModel::uuid] = args.value("--uuid");
    values[ManualServerDialogModel::publicKey] = args.value("--pbk");
    values[ManualServerDialogModel::shortId] = args.value("--sid");
    values[ManualServerDialogModel::sni] = args.value("--sni", QString::fromLatin1(SelfServerParams::kDefaultDecoy));
    values[ManualServerDialogModel::lanSubnet] = args.value("--lan");
    const std::optional<QString> link = ManualServerDialogModel::linkFor(values);
    const Json out = link ? Json{{"link", link->toStdString()}} : Json{{"error", "myServerFieldRequired"}};
    ctx.out() << QString::fromStdString(out.dump()) << "\n";
    return link ? 0 : 1;
}

int myServerCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.isEmpty())
        throw kSyntax.usageError();
    const QString sub = args.first();
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("view"))
        return view(ctx, rest);
    if (sub == QLatin1String("dialog"))
        return dialog(ctx, rest);
    if (sub == QLatin1String("manual"))
        return manual(ctx, rest);
    if (sub == QLatin1String("paste-prefill")) {
        if (rest.size() != 1)
            throw kSyntax.usageError();
        ctx.out() << QString::fromStdString(Json{{"prefill", pastePrefill(rest.first()).toStdString()}}.dump()) << "\n";
        return 0;
    }
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, myServerCommand);

} // namespace orbvane::devtool::my_server_commands
