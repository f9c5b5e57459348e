#pragma once

#include "core/util/value_notifier.h"
#include "features/fileserver/active_file_server_watch.h"
#include "features/fileserver/file_server_panel_deps.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>

#include <optional>

namespace orbvane {

class PanelQuestions;
struct FolderShare;

// One open link as the sheet and the links panel show it: "Connecting…"
// until its agent is connected and it has an address.
struct ShareLinkRow {
    QString subpath;
    QString name;
    QString label; // the green "📁 …" label
    QString url;
    bool connected = false;

    bool showsAddress() const { return connected && !url.isEmpty(); }
    friend bool operator==(const ShareLinkRow&, const ShareLinkRow&) = default;
};

// What the share sheet of one folder shows.
struct ShareSheetView {
    QString header;
    bool isRoot = false;
    // The read-only switch: the server's for the root, the share's for a
    // shared folder, none for a folder without a link.
    std::optional<bool> readOnly;
    // Without a link: the hint and the button that opens one.
    std::optional<QString> hint;
    bool openButton = false;
    std::optional<ShareLinkRow> link;
    QString qrTitle;
    QList<ShareLinkRow> subfolders;
    bool closed = false;

    friend bool operator==(const ShareSheetView&, const ShareSheetView&) = default;
};

// The sheet of one folder's public link: its read-only switch, opening,
// refreshing (after a question) and closing the link, and the links of its
// sub-folders. Follows the active slot's state.
class ShareSheetModel : public ValueNotifier<ShareSheetView> {
    Q_OBJECT
public:
    ShareSheetModel(const FileServerPanelDeps& deps, AppLocalizations texts, PanelQuestions& questions, QString path,
                    QObject* parent = nullptr);

    // Every open link of STATE sorted by sub-path, or those below SUBPATH
    // (every sub-folder link when it is ""), without the one of id SKIP.
    static QList<ShareLinkRow> linkRows(const AppLocalizations& texts, const FileServerState& state,
                                        const std::optional<QString>& below = std::nullopt,
                                        const QString& skip = QString());

    QCoro::Task<void> setReadOnly(bool on);
    QCoro::Task<void> openLink();
    // Asks, then replaces the link's address on yes.
    QCoro::Task<void> refreshLink();
    QCoro::Task<void> closeLink();

signals:
    void snack(const QString& text);

private:
    void publishView();
    std::optional<FolderShare> share() const;

    ActiveFileServerWatch _watch;
    AppLocalizations _texts;
    PanelQuestions& _questions;
    QString _path;
    bool _closed = false;
};

} // namespace orbvane
