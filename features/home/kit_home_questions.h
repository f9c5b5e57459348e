#pragma once

#include "features/home/home_questions.h"

#include <QPointer>
#include <QWidget>

namespace orbvane {

struct ScreenContext;

// The home screen's questions as the kit's dialogs: the hand-over question
// over the window's snack bar host, the update's progress dialog over PAGE.
// Asked after they went, a question answers none.
class KitHomeQuestions : public HomeQuestions {
public:
    KitHomeQuestions(const ScreenContext& context, QWidget* page);

    QCoro::Task<std::optional<bool>> confirmHandoff(QString ownerName) override;
    QCoro::Task<void> showUpdateProgress() override;

private:
    const ScreenContext& _context;
    QPointer<QWidget> _anchor;
    QPointer<QWidget> _page;
};

} // namespace orbvane
