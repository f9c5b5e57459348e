#pragma once

#include <QImage>
#include <QWidget>

namespace orbvane {

// The camera's picture filling the area (cropped to fit), on the theme's
// scrim colour; while recording a badge with a red dot and the elapsed time
// near the top.
class CameraPreview : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreview(QWidget* parent = nullptr);

    void showFrame(const QImage& frame);
    // Empty: no badge.
    void setBadge(const QString& elapsed);
    // Shown in the middle while no frame has come.
    void setPlaceholder(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage _frame;
    QString _badge;
    QString _placeholder;
};

} // namespace orbvane
