#include "features/routing/quick_settings_model.h"

#include <stdexcept>

namespace orbvane {
namespace {

using Kind = QuickButtonNotifier::Kind;
using Row = QuickSettingsRow;

Row switchRow(Kind kind, const QString& title, const QString& subtitle, bool checked)
{
    return Row{Row::Kind::buttonSwitch, title, subtitle, kind, checked};
}

} // namespace

QuickSettingsModel::QuickSettingsModel(QuickSettingsModelDeps deps, AppLocalizations texts, QObject* parent)
    : ValueNotifier<QuickSettingsView>({}, parent), _deps(deps), _texts(std::move(texts))
{
    for (Kind kind : switchKinds())
        connect(&button(kind), &NotifierBase::changed, this, &QuickSettingsModel::rebuild);
    rebuild();
}

const QList<QuickButtonNotifier::Kind>& QuickSettingsModel::switchKinds()
{
    static const QList<Kind> kinds{Kind::screenshot, Kind::photo, Kind::notes, Kind::voice, Kind::textNote};
    return kinds;
}

QuickButtonNotifier& QuickSettingsModel::button(Kind kind) const
{
    switch (kind) {
    case Kind::screenshot:
        return _deps.screenshotButton;
    case Kind::photo:
        return _deps.photoButton;
    case Kind::notes:
        return _deps.notesButton;
    case Kind::voice:
        return _deps.voiceButton;
    case Kind::textNote:
        return _deps.textNoteButton;
    case Kind::floating:
    case Kind::remoteFloating:
        break;
    }
    throw std::invalid_argument("not a switch of the quick-settings page");
}

void QuickSettingsModel::rebuild()
{
    const AppLocalizations& t = _texts;
    auto on = [this](Kind kind) { return button(kind).state(); };
    QuickSettingsView view;
    view.title = t.quickSettingsTitle();
    view.rows = {
        Row{Row::Kind::routing},
        Row{Row::Kind::divider},
        Row{Row::Kind::fileServer},
        Row{Row::Kind::divider},
        switchRow(Kind::screenshot, t.qsScreenshotButton(), t.qsScreenshotButtonDesc(), on(Kind::screenshot)),
        switchRow(Kind::photo, t.qsPhotoButton(), t.qsPhotoButtonDesc(), on(Kind::photo)),
        switchRow(Kind::notes, t.notesButton(), t.notesButtonDesc(), on(Kind::notes)),
        switchRow(Kind::voice, t.voiceButton(), t.voiceButtonDesc(), on(Kind::voice)),
        switchRow(Kind::textNote, t.textNoteButton(), t.textNoteButtonDesc(), on(Kind::textNote)),
        Row{Row::Kind::divider},
        Row{Row::Kind::ignoreRules, t.fsIgnoreRules(), t.fsIgnoreRulesDesc()},
        Row{Row::Kind::divider},
        Row{Row::Kind::resetSync, t.fsResetSync(), t.fsResetSyncDesc()},
    };
    publish(std::move(view));
}

QCoro::Task<void> QuickSettingsModel::setButton(QuickButtonNotifier::Kind kind, bool on)
{
    auto storing = button(kind).set(on);
    co_await std::move(storing);
}

} // namespace orbvane
