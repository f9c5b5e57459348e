#pragma once

#include <QImage>
#include <QWidget>

namespace orbvane {

// The live camera picture of the QR scan page, scaled to cover the whole
// widget (cropped, never letterboxed), under the centred 260 x 260 aiming
// frame. It takes no input.
class QrPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameSize = 260;
    static constexpr int kFrameRadius = 16;

    explicit QrPreview(QWidget* parent = nullptr);

    void showFrame(const QImage& frame);
    // The aiming frame's rect in the widget.
    QRect aimRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _frame;
};

} // namespace orbvane
