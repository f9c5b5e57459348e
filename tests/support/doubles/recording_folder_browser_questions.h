#pragma once

#include "features/filebrowser/folder_browser_questions.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <optional>
#include <utility>

namespace orbvane::test {

// The file manager's questions answered from a queue of answers, for the
// tests and the devtool: "yes" confirms, "text:NAME" names, "pick:PATH"
// picks a folder; anything else, and an empty queue, answers no or none.
// Everything asked and told is recorded.
class RecordingFolderBrowserQuestions : public FolderBrowserQuestions {
public:
    std::deque<QString> answers;

    // Each folder pick: its root, the item count, the confirming label and
    // "hidden" when hidden folders are listed.
    QList<QStringList> picks;
    // Each information dialog ("title|text") and each update of its text.
    QStringList infos;
    QStringList snacks;
    QStringList shareSheets;
    // The last dialog shown: its title and text (a confirmation has no
    // title, a name prompt shows its initial text).
    std::optional<std::pair<QString, QString>> lastDialog;

    QCoro::Task<bool> confirm(QString text, QString confirmLabel) override;
    QCoro::Task<std::optional<QString>> promptName(QString title, QString label, QString initial) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString root, int count, QString confirmLabel,
                                                   bool includeHidden) override;
    void showInfo(const QString& title, const QString& text) override;
    void updateInfo(const QString& text) override;
    void snack(const QString& text) override;
    void openShareSheet(const QString& path) override;

private:
    QString take();
};

} // namespace orbvane::test
