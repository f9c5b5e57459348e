/*
 * Builds the page's rows from the localized texts and the current state of the button notifiers. A
 * change in one of the watched notifiers runs rebuild(), which makes a whole new view and
 * publishes it. setButton() writes to a notifier and leaves the rows alone, so the change comes
 * back along that same path.
 */
#include "features/routing/quick_settings_model.h"

#include "features/container/app_container.h"
#include "features/tray/quick_button_notifiers.h"

namespace orbvane {
namespace {

using Kind = QuickButtonNotifier::Kind;
using Row = QuickSettingsRow;

Row switchRow(Kind kind, const QString& title, const QString& subtitle, bool checked)
{
    return Row{Row::Kind::buttonSwitch, title, subtitle, kind, checked};
}

} // namespace

QuickSettingsModel::QuickSettingsModel(AppContainer& container, AppLocalizations texts, QObject* parent)
    : ValueNotifier<QuickSettingsView>({}, parent), _container(container), _texts(std::move(texts))
{
    // The watched kinds come from switchKinds() while the rows are written out in rebuild(). A
    // switch added to the rows alone would not refresh when its notifier changes.
    for (Kind kind : switchKinds())
        connect(&container.quickButtons().quickButton(kind), &NotifierBase::changed, this,
                &QuickSettingsModel::rebuild);
    // Fills the view at once, so whoever reads state() after construction finds the rows there.
    rebuild();
}

const QList<QuickButtonNotifier::Kind>& QuickSettingsModel::switchKinds()
{
    static const QList<Kind> kinds{Kind::screenshot, Kind::photo, Kind::notes, Kind::voice, Kind::textNote};
    return kinds;
}

void QuickSettingsModel::rebuild()
{
    const AppLocalizations& t = _texts;
    auto on = [this](Kind kind) { return _container.quickButtons().quickButton(kind).state(); };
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
    // A failure to store passes through the await to the caller.
    auto storing = _container.quickButtons().quickButton(kind).set(on);
    co_await std::move(storing);
}

} // namespace orbvane
