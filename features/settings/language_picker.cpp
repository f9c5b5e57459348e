/*
 * Offers the app's languages in a sheet and stores the picked one through the locale notifier.
 * show() builds the rows once and keeps them while the sheet is open, so the returned index refers
 * to the very list that was displayed. rows() and label() only compute, and choose() does the
 * storing.
 */
#include "features/settings/language_picker.h"

#include "core/i18n/app_locales.h"
#include "features/container/app_container.h"
#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/screens/screen_context.h"
#include "features/settings/settings_choice_sheet.h"

namespace orbvane {
namespace {

constexpr double kSheetMaxFraction = 0.7;

} // namespace

QString LanguagePicker::label(const AppLocalizations& texts, const std::optional<QString>& code)
{
    if (!code)
        return texts.languageSystem();
    return AppLocales::name(*code);
}

QString LanguagePicker::canonicalCode(const QString& code)
{
    // A code that cannot be parsed is compared as it stands, so an odd stored value matches no
    // other language instead of making the sheet fail.
    try {
        return LocaleTag::parse(code).canonicalLanguage();
    } catch (const InvalidLocaleError&) {
        return code;
    }
}

QList<LanguagePicker::Row> LanguagePicker::rows(const AppLocalizations& texts, const std::optional<QString>& current,
                                                const LocaleTag& system)
{
    QList<Row> list{{std::nullopt, texts.languageSystem(), !current.has_value()}};
    // Both sides are compared in canonical form: a saved "iw", whose current code is "he", selects
    // a row "he". Without a choice this text is empty, and the test of current below keeps the
    // language rows unselected.
    const QString chosen = current ? canonicalCode(*current) : QString();
    for (const QString& code : AppLocales::choices(system))
        list.append({code, AppLocales::name(code), current && canonicalCode(code) == chosen});
    return list;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the container outlives every page
QCoro::Task<void> LanguagePicker::choose(AppContainer& container, std::optional<QString> code)
{
    auto storing = container.preferenceNotifiers().appLocale().set(std::move(code));
    co_await std::move(storing);
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the screen context outlives its screens
QCoro::Task<void> LanguagePicker::show(const ScreenContext& context, QWidget* anchor)
{
    // English stands in for the system's locale when that cannot be determined, since rows() needs
    // one to list the languages.
    const QList<Row> offered = rows(context.texts, context.container.preferenceNotifiers().appLocale().state(),
                                    AppLocales::system().value_or(LocaleTag(QStringLiteral("en"))));
    SettingsChoices choices;
    choices.heading = context.texts.language();
    choices.dividerAfterFirst = true;
    for (const Row& row : offered)
        choices.rows.append({row.label, {}, row.selected});
    // The sheet is closed once pick() completes; the choice is stored after.
    auto picking = SettingsChoiceSheet::pick(anchor, choices, kSheetMaxFraction);
    const std::optional<int> index = co_await std::move(picking);
    // No index means that nothing was picked, so the stored choice is left alone.
    if (!index)
        co_return;
    // Row 0 carries no code, so picking it stores "follow the system".
    auto storing = choose(context.container, offered.value(*index).code);
    co_await std::move(storing);
}

} // namespace orbvane
