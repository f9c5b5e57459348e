// The file-server panels' rules and their view-models driven from stdin:
//   panel fmt-trash-size N              the trash size text, a plain line
//   panel retention-shown DAYS          the retention choice shown
//   panel auto-off-value MIN            the auto-off choice shown
//   panel cred-url URL USER PASS        the address with its credentials
//   panel gen-password [--count N]      N generated passwords, one a line
//   panel share-paths --root R PATH...  {"path","isRoot","subpath","label"}
//   panel drive SCREEN [--root DIR] [--api-bases URL,URL]
//       SCREEN card, remote, trash, relays, ignore or share:PATH over
//       --prefs and --keychain; one JSON line answered per stdin command.
#include "core/i18n/locale_tag.h"
#include "features/fileserver/panel_formats.h"
#include "features/fileserver/share_paths.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/panel_driver.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::panel_command {
namespace {

using Json = nlohmann::ordered_json;

const ArgTable kOptions{
    {"--count", ArgKind::value, "N"}, {"--root", ArgKind::value, "DIR"}, {"--api-bases", ArgKind::value, "URL,URL"}};
const CommandSyntax kSyntax{"panel",
                            {"fmt-trash-size N", "retention-shown DAYS", "auto-off-value MIN", "cred-url URL USER PASS",
                             "gen-password [--count N]", "share-paths --root R PATH...",
                             "drive card|remote|trash|relays|ignore|share:PATH [--root DIR] [--api-bases URL,URL]"},
                            "(the file-server panels; drive reads commands on stdin, one JSON line each)"};

qint64 wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw kSyntax.usageError();
    return value;
}

int sharePaths(DevtoolContext& ctx, const Args& args)
{
    const QString root = args.required("--root", kSyntax.usageText());
    const QStringList paths = args.words().mid(1);
    if (paths.isEmpty())
        throw kSyntax.usageError();
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    const SharePaths helper(root);
    for (const QString& path : paths) {
        const std::optional<QString> subpath = helper.subpathOf(path);
        const bool isRoot = helper.isRoot(path);
        const Json line{{"path", path.toStdString()},
                        {"isRoot", isRoot},
                        {"subpath", subpath ? Json(subpath->toStdString()) : Json()},
                        {"label", (isRoot ? texts.helpFolderTitle() : SharePaths::folderLabel(path)).toStdString()}};
        ctx.out() << QString::fromStdString(line.dump()) << "\n";
    }
    return 0;
}

int panelCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    const QStringList& rest = args.words();
    const QString verb = rest.value(0);
    if (verb == QLatin1String("fmt-trash-size") && rest.size() == 2) {
        ctx.out() << panels::trashSizeText(wholeNumber(rest[1])) << "\n";
        return 0;
    }
    if (verb == QLatin1String("retention-shown") && rest.size() == 2) {
        ctx.out() << panels::shownRetentionDays(int(wholeNumber(rest[1]))) << "\n";
        return 0;
    }
    if (verb == QLatin1String("auto-off-value") && rest.size() == 2) {
        ctx.out() << panels::autoOffValue(int(wholeNumber(rest[1]))) << "\n";
        return 0;
    }
    if (verb == QLatin1String("cred-url") && rest.size() == 4) {
        ctx.out() << panels::credentialedUrl(rest[1], rest[2], rest[3]) << "\n";
        return 0;
    }
    if (verb == QLatin1String("gen-password") && rest.size() == 1) {
        for (qint64 i = args.number("--count", 1); i > 0; --i)
            ctx.out() << panels::generatePassword() << "\n";
        return 0;
    }
    if (verb == QLatin1String("share-paths"))
        return sharePaths(ctx, args);
    if (verb == QLatin1String("drive") && rest.size() == 2)
        return drivePanel(ctx, rest[1], args.optional("--root"), args.optional("--api-bases"));
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, panelCommand);

} // namespace orbvane::devtool::panel_command
