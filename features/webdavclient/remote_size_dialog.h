#pragma once

#include "features/screens/page_work.h"
#include "features/widgets/modal_overlay.h"

#include <memory>

namespace orbvane {

class AppButton;
class DialogCard;
class RemoteSizeModel;
class ToneLabel;

// The size dialog of one remote entry: its name (two lines at most), then
// "Calculating…" until the size is known, then the size (and the file
// count of a folder); OK closes it. Binds a RemoteSizeModel, which may
// still be filled in after the dialog has gone.
class RemoteSizeDialog : public ModalOverlay, public PageWork {
    Q_OBJECT
public:
    RemoteSizeDialog(QWidget* anchor, std::shared_ptr<RemoteSizeModel> model, const QString& okText);

    ToneLabel* titleLabel() const { return _title; }
    ToneLabel* textLabel() const { return _text; }
    AppButton* okButton() const { return _ok; }

    QRect panelRect() const override;
    // Until the size is known.
    bool pageWorkPending() const override;

protected:
    void layoutPanel() override;

private:
    void showState();

    std::shared_ptr<RemoteSizeModel> _model;
    DialogCard* _card;
    ToneLabel* _title;
    ToneLabel* _text;
    AppButton* _ok;
};

} // namespace orbvane
