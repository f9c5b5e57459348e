#pragma once

#include "core/i18n/locale_tag.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace orbvane {

class AppContainer;
struct ScreenContext;

// The choice of the app's language from the settings: the row's label and
// a sheet with "System language" and then the offered languages. The
// choice itself belongs to the app's locale notifier.
class LanguagePicker {
public:
    struct Row {
        // None for the system row.
        std::optional<QString> code;
        QString label;
        bool selected = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // "System language" without a choice, else the language's own name.
    static QString label(const AppLocalizations& texts, const std::optional<QString>& code);
    // The sheet's rows for the current choice CURRENT on a system whose
    // locale is SYSTEM: the system row, then AppLocales::choices(SYSTEM);
    // a language row is selected when its canonical code is the choice's.
    static QList<Row> rows(const AppLocalizations& texts, const std::optional<QString>& current,
                           const LocaleTag& system);
    // The code compared: a deprecated code replaced by its current one.
    static QString canonicalCode(const QString& code);
    // Stores CODE (none: follow the system), also when it is the current
    // choice.
    static QCoro::Task<void> choose(AppContainer& container, std::optional<QString> code);
    // Opens the sheet over ANCHOR (at most 70 % of the window high); a tap
    // closes it first, then stores the row's choice. Completes once closed.
    static QCoro::Task<void> show(const ScreenContext& context, QWidget* anchor);
};

} // namespace orbvane
