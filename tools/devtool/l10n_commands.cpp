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
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <optional>

namespace orbvane::devtool::l10n_commands {
namespace {

const ArgTable kLangOptions{{"--lang", ArgKind::value, "CODE", true}};
const ArgTable kSavedOptions{{"--saved", ArgKind::value, "CODE"}};
const CommandSyntax kSyntax{
    "l10n",
    {"get " + Args::usage(kLangOptions) + " KEY [ARG...]", "resolve LOCALE " + Args::usage(kSavedOptions),
     "lookup LOCALE " + Args::usage(kSavedOptions), "plural " + Args::usage(kLangOptions) + " N"}};

// LOCALE [--saved CODE]
struct LocaleArguments {
    LocaleTag system;
    std::optional<QString> saved;
};

LocaleArguments localeArguments(const QStringList& words)
{
    const Args args = Args::parse(words, kSavedOptions);
    if (args.words().size() != 1 || args.value("--saved", QStringLiteral("-")).isEmpty())
        throw kSyntax.usageError();
    return {LocaleTag::parse(args.words()[0]), args.optional("--saved")};
}

// --lang CODE and the words after it; the message arguments may be any text.
Args langArguments(const QStringList& words)
{
    const Args args = Args::parse(words, kLangOptions, Args::Order::optionsFirst);
    if (!args.has("--lang") || args.words().isEmpty())
        throw kSyntax.usageError();
    return args;
}

int get(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = langArguments(words);
    const auto catalogue = lookupAppLocalizations(LocaleTag::parse(args.value("--lang")));
    ctx.out() << catalogue.message(args.words()[0], args.words().mid(1)) << "\n";
    return 0;
}

int plural(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = langArguments(words);
    bool ok = false;
    const qint64 count = args.words().size() == 1 ? args.words()[0].toLongLong(&ok) : 0;
    if (!ok)
        throw kSyntax.usageError();
    ctx.out() << sharePickCountIn(LocaleTag::parse(args.value("--lang")).canonicalLanguage(), count) << "\n";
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
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, l10nCommand);

} // namespace orbvane::devtool::l10n_commands
