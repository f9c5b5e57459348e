#pragma once

#include "core/util/value_notifier.h"
#include "features/fileserver/active_file_server_watch.h"
#include "features/fileserver/file_server_panel_deps.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>

namespace orbvane {

// What the ignore-rules page shows.
struct IgnoreRulesView {
    bool loaded = false;
    // Loaded, and the slot has no shared folder.
    bool noFolder = false;
    QString text;
    bool saving = false;
    // A rules file that is there but could not be read: the editor stays
    // read-only and Save off, so the file is never replaced blindly.
    bool unreadable = false;
    bool saveEnabled = false;

    friend bool operator==(const IgnoreRulesView&, const IgnoreRulesView&) = default;
};

// The editor of ".stignore" at the top of the active slot's shared folder:
// loads it once, saves the text (a final line break added) or removes the
// file when the text is blank. The file is written to a temporary file in
// the folder and renamed into place.
class IgnoreRulesModel : public ValueNotifier<IgnoreRulesView> {
    Q_OBJECT
public:
    IgnoreRulesModel(const FileServerPanelDeps& deps, AppLocalizations texts, QObject* parent = nullptr);

    // ROOT, then ".stignore", with one "/" between them.
    static QString rulesPath(const QString& root);

    // After the first frame.
    void load();
    // The editor's text; tab characters typed or pasted are dropped, those
    // the file already held are kept so that an untouched save writes the
    // file back byte for byte.
    void setText(const QString& text);
    // AFTER without the tabs of the span that an edit of BEFORE put in.
    static QString withoutNewTabs(const QString& before, const QString& after);
    QCoro::Task<void> save();

signals:
    void snack(const QString& text);

private:
    void publishView();

    ActiveFileServerWatch _watch;
    AppLocalizations _texts;
    QString _root;
    QString _text;
    bool _loaded = false;
    bool _saving = false;
    bool _unreadable = false;
};

} // namespace orbvane
