// l10n get --lang CODE KEY [ARG...]: the message KEY in the catalogue of CODE,
//   its arguments in order (an integer argument must read as an integer).
// l10n resolve LOCALE [--saved CODE]: the language the window shows for a
//   system locale, or for a saved choice.
// l10n lookup LOCALE [--saved CODE]: the language of the catalogue that code
//   without a view gets (the saved choice, else the system locale as it is,
//   else English).
// l10n plural --lang CODE N: sharePickCount of N, in any catalogue language.
#include "core/i18n/app_locales.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <optional>

namespace orbvane::devtool {
namespace {

const char* const kUsage = "usage: l10n get --lang CODE KEY [ARG...] | l10n resolve LOCALE [--saved CODE] | "
                           "l10n lookup LOCALE [--saved CODE] | l10n plural --lang CODE N";

// LOCALE [--saved CODE]
struct LocaleArguments {
    LocaleTag system;
    std::optional<QString> saved;
};

LocaleArguments localeArguments(const QStringList& args)
{
    if (args.size() == 1)
        return {LocaleTag::parse(args[0]), std::nullopt};
    if (args.size() == 3 && args[1] == QLatin1String("--saved") && !args[2].isEmpty())
        return {LocaleTag::parse(args[0]), args[2]};
    throw UsageError(kUsage);
}

int get(DevtoolContext& ctx, const QStringList& args)
{
    if (args.size() < 3 || args[0] != QLatin1String("--lang"))
        throw UsageError(kUsage);
    const auto catalogue = lookupAppLocalizations(LocaleTag::parse(args[1]));
    ctx.out() << catalogue.message(args[2], args.mid(3)) << "\n";
    return 0;
}

int plural(DevtoolContext& ctx, const QStringList& args)
{
    bool ok = false;
    const qint64 count = args.size() == 3 ? args[2].toLongLong(&ok) : 0;
    if (!ok || args[0] != QLatin1String("--lang"))
        throw UsageError(kUsage);
    ctx.out() << sharePickCountIn(LocaleTag::parse(args[1]).canonicalLanguage(), count) << "\n";
    return 0;
}

int l10nCommand(DevtoolContext& ctx, const QStringList& args)
{
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("get"))
        return get(ctx, rest);
    if (sub == QLatin1String("plural"))
        return plural(ctx, rest);
    if (sub == QLatin1String("resolve")) {
        const auto [system, saved] = localeArguments(rest);
        ctx.out() << AppLocales::windowLanguage(saved, system) << "\n";
        return 0;
    }
    if (sub == QLatin1String("lookup")) {
        const auto [system, saved] = localeArguments(rest);
        ctx.out() << lookupAppLocalizationsWithoutView(saved, system).localeName() << "\n";
        return 0;
    }
    throw UsageError(kUsage);
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("l10n",
                        "l10n get --lang CODE KEY [ARG...] | resolve LOCALE [--saved CODE] | "
                        "lookup LOCALE [--saved CODE] | plural --lang CODE N",
                        l10nCommand);

} // namespace orbvane::devtool
