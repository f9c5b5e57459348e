#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace orbvane {

// What the file manager asks of the person in front of it: questions, names,
// a folder, and what it tells them. The screen answers with the kit's
// dialogs; tests and the devtool answer from a script.
class FolderBrowserQuestions {
public:
    virtual ~FolderBrowserQuestions() = default;

    // True only for an explicit yes (CONFIRM_LABEL pressed).
    virtual QCoro::Task<bool> confirm(QString text, QString confirmLabel) = 0;
    // The typed text, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> promptName(QString title, QString label, QString initial) = 0;
    // A folder at or below ROOT for COUNT items (hidden folders listed when
    // INCLUDE_HIDDEN), or none.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString root, int count, QString confirmLabel,
                                                           bool includeHidden) = 0;
    // An information dialog; updateInfo() changes the text of the last one.
    virtual void showInfo(const QString& title, const QString& text) = 0;
    virtual void updateInfo(const QString& text) = 0;
    // A snack bar replacing the one shown.
    virtual void snack(const QString& text) = 0;
    // The share-link sheet of a folder.
    virtual void openShareSheet(const QString& path) = 0;
};

} // namespace orbvane
