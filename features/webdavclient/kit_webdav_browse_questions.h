#pragma once

#include "features/webdavclient/webdav_browse_questions.h"

#include <QPointer>
#include <QWidget>

namespace orbvane {

struct ScreenContext;

// The remote browser's questions as the kit's dialogs over ANCHOR: the
// destructive confirmation, the name prompt, the remote folder picker and
// the size dialog. Asked after ANCHOR went, a question answers none.
class KitWebDavBrowseQuestions : public WebDavBrowseQuestions {
public:
    KitWebDavBrowseQuestions(const ScreenContext& context, QWidget& anchor);

    QCoro::Task<bool> confirm(QString question, QString action) override;
    QCoro::Task<std::optional<QString>> promptText(QString title, QString label) override;
    QCoro::Task<std::optional<QString>> pickRemoteFolder(RemoteFolderPickerModel& picker) override;
    void showSize(std::shared_ptr<RemoteSizeModel> size) override;

private:
    const ScreenContext& _context;
    QPointer<QWidget> _anchor;
};

} // namespace orbvane
