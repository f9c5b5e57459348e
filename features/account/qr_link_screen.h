#pragma once

#include "features/account/qr_link_model.h"
#include "features/screens/screen.h"

#include <QPointer>
#include <QVariant>

#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppContainer;
class QrFrameSource;
class QrPreview;
class SegmentedSelector;
class ToneLabel;
class KitAccountQuestions;

// What the page's model works through, taken from the container.
QrLinkModelDeps qrLinkModelDeps(AppContainer& container);

// The QR linking page, pushed over the account page: the "My QR" / "Show
// QR" tab with this device's code and its countdown, and the scan tab with
// the camera. It pops with the sign-in it got (resultOf() reads it), or
// with nothing.
class QrLinkScreen : public Screen {
    Q_OBJECT
public:
    // SCANNER: the camera unless another is given (still pictures in tests).
    QrLinkScreen(const ScreenContext& context, QrLinkMode mode, std::unique_ptr<QrFrameSource> scanner = nullptr,
                 QWidget* parent = nullptr);
    ~QrLinkScreen() override;

    QrLinkModel& model() { return *_model; }
    // The sign-in a popped page carried, if any.
    static std::optional<AppLoginResult> resultOf(const std::optional<QVariant>& popped);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    void close(std::optional<AppLoginResult> result);

    std::unique_ptr<KitAccountQuestions> _dialogs;
    std::unique_ptr<QrLinkModel> _model;
    SegmentedSelector* _tabs;
    QStackedWidget* _pages;
    QVBoxLayout* _codeBox;
    QWidget* _codeContent = nullptr;
    QrPreview* _preview;
    ToneLabel* _cameraError;
    bool _started = false;
    bool _popped = false;
};

} // namespace orbvane
