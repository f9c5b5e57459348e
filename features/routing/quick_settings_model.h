#pragma once

#include "core/util/value_notifier.h"
#include "features/tray/quick_button_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

// What the quick-settings page's model reads and drives: the active slot's
// switch of each of the five capture buttons.
struct QuickSettingsModelDeps {
    QuickButtonNotifier& screenshotButton;
    QuickButtonNotifier& photoButton;
    QuickButtonNotifier& notesButton;
    QuickButtonNotifier& voiceButton;
    QuickButtonNotifier& textNoteButton;
};

// One row of the quick-settings page, top to bottom.
struct QuickSettingsRow {
    enum class Kind { routing, divider, fileServer, buttonSwitch, ignoreRules, resetSync };

    Kind kind = Kind::divider;
    QString title;
    QString subtitle;
    // The floating button a switch row turns on and off.
    std::optional<QuickButtonNotifier::Kind> button;
    bool checked = false;

    friend bool operator==(const QuickSettingsRow&, const QuickSettingsRow&) = default;
};

struct QuickSettingsView {
    QString title;
    QList<QuickSettingsRow> rows;

    friend bool operator==(const QuickSettingsView&, const QuickSettingsView&) = default;
};

// The logic of the quick-settings page without widgets: its rows in order.
// Each switch shows its own floating-button notifier and moves only when
// that notifier publishes. Lives on the event loop.
class QuickSettingsModel : public ValueNotifier<QuickSettingsView> {
public:
    QuickSettingsModel(QuickSettingsModelDeps deps, AppLocalizations texts, QObject* parent = nullptr);

    // The five capture buttons, in the page's order.
    static const QList<QuickButtonNotifier::Kind>& switchKinds();

    // Stores the switch of KIND (one of switchKinds()) and tells the runner.
    QCoro::Task<void> setButton(QuickButtonNotifier::Kind kind, bool on);

private:
    void rebuild();
    // The switch of KIND; throws std::invalid_argument outside switchKinds().
    QuickButtonNotifier& button(QuickButtonNotifier::Kind kind) const;

    QuickSettingsModelDeps _deps;
    AppLocalizations _texts;
};

} // namespace orbvane
