// The language picker and the logs page over --prefs:
//   language-picker label [--lang CODE]          the settings row's label, a plain line
//   language-picker rows [--system LOCALE]       [{"code", "label", "selected"}]
//   language-picker choose CODE|system           {"stored", "label"}
//   logs show [--fake-runner F]                  {"rows" (newest first), "empty", "copy", "clear"}
//   logs copy [--fake-runner F]                  {"clipboard", "snack"}
//   logs clear [--fake-runner F] [--calls C]     as logs show, after the read that follows
//   logs level LINE                              the line's level letter, a plain line
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/i18n/app_locales.h"
#include "core/util/json_qstring.h"
#include "features/container/app_container.h"
#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/settings/language_picker.h"
#include "features/settings/logs_model.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/tool_app.h"

namespace orbvane::devtool::settings_pages_commands {
namespace {

using Json = nlohmann::ordered_json;

// Prints and changes the language choice, and drives the logs page's model. languageCommand passes
// the state of the app's locale notifier through LanguagePicker, which makes the labels and rows
// and stores a choice. logsCommand refreshes a LogsModel over the app's VPN channel before it
// shows, copies or clears anything, because a new model has read no log yet. Both print either one
// JSON line or, for label and level, a plain line.
const ArgTable kLanguageOptions{{"--system", ArgKind::value, "LOCALE"}, {"--lang", ArgKind::value, "CODE"}};
const ArgTable kLogsOptions{
    {"--fake-runner", ArgKind::value, "F"}, {"--calls", ArgKind::value, "C"}, {"--lang", ArgKind::value, "CODE"}};

const CommandSyntax kLanguageSyntax{"language-picker",
                                    {"label [--lang CODE]", "rows [--system LOCALE]", "choose CODE|system"},
                                    "(the settings' language choice; label prints a plain line)"};
const CommandSyntax kLogsSyntax{
    "logs",
    {"show [--fake-runner F]", "copy [--fake-runner F]", "clear [--fake-runner F] [--calls C]", "level LINE"},
    "(the logs page over the runner's \"getLogs\"; level prints a plain line)"};

void print(DevtoolContext& ctx, const Json& line)
{
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
}

// --system replaces the machine's locale, so the rows can be reproduced on any machine. Without it
// the real one is used, or "en" if the system reports none.
LocaleTag systemLocale(const Args& args)
{
    if (const auto given = args.optional("--system")) {
        try {
            return LocaleTag::parse(*given);
        } catch (const AppError&) {
            // Rethrown as a usage error because the bad locale came from the command line.
            throw UsageError(QStringLiteral("%1 is not a locale").arg(*given));
        }
    }
    return AppLocales::system().value_or(LocaleTag(QStringLiteral("en")));
}

int languageCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kLanguageOptions);
    const QString verb = args.words().value(0);
    ToolApp app(ctx, QString(), args.optional("--lang"));
    AppContainer& container = app.container();
    if (verb == QLatin1String("label") && args.words().size() == 1) {
        ctx.out() << LanguagePicker::label(app.texts(), container.preferenceNotifiers().appLocale().state()) << "\n";
        return 0;
    }
    if (verb == QLatin1String("rows") && args.words().size() == 1) {
        // A null code marks the row that follows the system, the same empty choice that "choose
        // system" makes.
        Json rows = Json::array();
        for (const LanguagePicker::Row& row :
             LanguagePicker::rows(app.texts(), container.preferenceNotifiers().appLocale().state(), systemLocale(args)))
            rows.push_back(
                {{"code", row.code ? Json(*row.code) : Json()}, {"label", row.label}, {"selected", row.selected}});
        print(ctx, rows);
        return 0;
    }
    if (verb == QLatin1String("choose") && args.words().size() == 2) {
        const QString code = args.words()[1];
        // The word "system" becomes the empty choice. Any other word is passed to the picker as it
        // stands, with no check here that it is a known code.
        const std::optional<QString> choice = code == QLatin1String("system") ? std::nullopt : std::optional(code);
        ctx.wait(LanguagePicker::choose(container, choice));
        // Read from the notifier after the choice has been waited for, so both the code and the
        // label describe the result and not the request.
        const std::optional<QString> stored = container.preferenceNotifiers().appLocale().state();
        print(ctx,
              {{"stored", stored ? Json(*stored) : Json()}, {"label", LanguagePicker::label(app.texts(), stored)}});
        ctx.wait(app.core().flush());
        return 0;
    }
    throw kLanguageSyntax.usageError();
}

// Shared by show and clear, so both print the same shape. The caller has to wait for the model's
// tasks first, as this only reads its state.
void printLogs(DevtoolContext& ctx, const LogsModel& model, const AppLocalizations& texts)
{
    const LogsView& view = model.state();
    Json rows = Json::array();
    // The view holds the oldest line first, so it is walked backwards: three lines are visited as
    // 2, 1, 0. qsizetype is signed, so an empty view starts at -1 and the loop does not run; an
    // unsigned index would wrap round.
    for (qsizetype i = view.lines.size() - 1; i >= 0; --i)
        rows.push_back({{"text", view.lines[i]}, {"level", QString(LogsModel::extractLevel(view.lines[i]))}});
    print(ctx, {{"rows", rows},
                {"empty", view.lines.isEmpty() ? Json(texts.miscLogsEmpty()) : Json()},
                {"copy", view.canCopy()},
                {"clear", view.canClear()}});
}

int logsCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kLogsOptions);
    const QString verb = args.words().value(0);
    // Answered before an app is built, as the level depends on nothing but the given line.
    if (verb == QLatin1String("level") && args.words().size() == 2) {
        ctx.out() << LogsModel::extractLevel(args.words()[1]) << "\n";
        return 0;
    }
    // "level" without its LINE passes this test, as it is one word, and ends in the usage error at
    // the bottom.
    if (args.words().size() != 1)
        throw kLogsSyntax.usageError();
    ToolApp app(ctx, args.value("--fake-runner"), args.optional("--lang"));
    LogsModel model(app.container().graph().vpnChannel());
    if (verb == QLatin1String("show")) {
        ctx.wait(model.refresh());
        printLogs(ctx, model, app.texts());
        return 0;
    }
    if (verb == QLatin1String("copy")) {
        ctx.wait(model.refresh());
        Platform& platform = app.container().platform();
        QString snack;
        // With nothing to copy the clipboard is left alone and the snack prints as null.
        if (model.state().canCopy()) {
            platform.setClipboardText(model.copyText());
            snack = app.texts().miscLogsCopied();
        }
        // The text is read back from the platform, so after a skipped copy this is whatever the
        // clipboard held before.
        print(ctx, {{"clipboard", platform.clipboardText()}, {"snack", snack.isEmpty() ? Json() : Json(snack)}});
        return 0;
    }
    if (verb == QLatin1String("clear")) {
        // Loads the log first, so that clear works on the lines the runner gave and not on a new
        // model's initial state.
        ctx.wait(model.refresh());
        ctx.wait(model.clear());
        printLogs(ctx, model, app.texts());
        // Comes last, so that the file holds the calls of the refresh as well as those of the
        // clear.
        app.writeCalls(args.value("--calls"));
        return 0;
    }
    throw kLogsSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kLanguageSyntax, languageCommand);
ORBVANE_DEVTOOL_COMMAND(kLogsSyntax, logsCommand);

} // namespace orbvane::devtool::settings_pages_commands
