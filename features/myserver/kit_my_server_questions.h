#pragma once

#include "features/myserver/my_server_questions.h"

#include <QPointer>
#include <QWidget>

namespace orbvane {

struct ScreenContext;

// The my-server page's questions as the kit's dialogs and sheets over the
// page ANCHOR, its snack bars on the shell's host. Lives as long as the
// page's models (the context outlives the page; the anchor may go first,
// and questions then answer none).
class KitMyServerQuestions : public MyServerQuestions {
public:
    KitMyServerQuestions(const ScreenContext& context, QWidget* anchor);

    QCoro::Task<std::optional<QStringList>> askForm(FormPrompt prompt) override;
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<std::optional<QString>> choose(ChoiceSheet sheet) override;
    QCoro::Task<void> showQr(QString payload, QString caption, QString title) override;
    QCoro::Task<std::optional<QString>> scanQr() override;
    void showSnack(QString text, bool hideFirst) override;

private:
    const ScreenContext& _context;
    QPointer<QWidget> _anchor;
};

} // namespace orbvane
