#pragma once

#include "features/filebrowser/folder_browser_questions.h"

#include <QPointer>
#include <QWidget>

namespace orbvane {

struct ScreenContext;

// The file manager's questions as the kit's dialogs over ANCHOR: the
// destructive confirmation, the name prompt, the folder picker page, the
// information dialog, the snack bar and the share-link sheet.
class KitFolderBrowserQuestions : public FolderBrowserQuestions {
public:
    KitFolderBrowserQuestions(const ScreenContext& context, QWidget& anchor);

    QCoro::Task<bool> confirm(QString text, QString confirmLabel) override;
    QCoro::Task<std::optional<QString>> promptName(QString title, QString label, QString initial) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString root, int count, QString confirmLabel,
                                                   bool includeHidden) override;
    void showInfo(const QString& title, const QString& text) override;
    void updateInfo(const QString& text) override;
    void snack(const QString& text) override;
    void openShareSheet(const QString& path) override;

private:
    const ScreenContext& _context;
    QPointer<QWidget> _anchor;
    QPointer<QWidget> _info;
};

} // namespace orbvane
