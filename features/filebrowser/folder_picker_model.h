#pragma once

#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace orbvane {

// One subfolder row of the folder picker.
struct FolderPickerRow {
    QString name;
    QString path;
    friend bool operator==(const FolderPickerRow&, const FolderPickerRow&) = default;
};

// What the folder picker shows, in the catalogue's words.
struct FolderPickerView {
    QString dir;
    bool atRoot = true;
    // The leading button: a close button at the root, a back arrow below.
    bool leadingCloses = true;
    QString title;
    // "3 items · My folder / a / b".
    QString subtitle;
    // The label of both confirming controls.
    QString confirm;
    QList<FolderPickerRow> folders;
    bool loading = true;
    // "No folders inside" when listed and empty.
    QString emptyText;
    friend bool operator==(const FolderPickerView&, const FolderPickerView&) = default;
};

// The folder picker's logic: it walks the folders at and below a root,
// never above it, lists the subfolders of the one shown (hidden ones only
// when asked), makes new folders there and answers the folder chosen.
class FolderPickerModel : public ValueNotifier<FolderPickerView> {
    Q_OBJECT
public:
    struct Settings {
        QString rootFolder;
        int itemCount = 0;
        bool includeHidden = false;
        // None: "Save here".
        std::optional<QString> confirmText;
    };
    // The name of a new folder; none when the dialog was cancelled.
    using AskName = std::function<QCoro::Task<std::optional<QString>>()>;
    using Snack = std::function<void(const QString&)>;

    FolderPickerModel(Settings settings, AppLocalizations texts, AskName askName, Snack snack,
                      QObject* parent = nullptr);

    // Reads the subfolders of the folder shown again.
    void reload();
    void openFolder(const QString& path);
    // The subfolder NAME of the folder shown; false when it is not listed.
    bool openName(const QString& name);
    void up();
    QCoro::Task<void> newFolder();
    // The folder the confirming controls answer.
    QString chosen() const { return _dir; }

    // TEXT trimmed, without \ / : * ? " < > | and without any "..",
    // trimmed again.
    static QString sanitize(const QString& text);
    // "My folder", then " / " and each part of DIR below ROOT.
    static QString crumbs(const QString& root, const QString& dir, const QString& rootLabel);

private:
    void publishView();

    Settings _settings;
    AppLocalizations _texts;
    AskName _askName;
    Snack _snack;
    QString _dir;
    QList<FolderPickerRow> _folders;
    bool _loading = true;
};

} // namespace orbvane
