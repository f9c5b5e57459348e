#pragma once

#include <QAbstractButton>

namespace orbvane {

// A round 40 x 40 button that shows only an icon (app bar actions, the back
// arrow). Its tooltip and accessible name carry the text.
class AppIconButton : public QAbstractButton {
    Q_OBJECT
public:
    AppIconButton(const QIcon& icon, const QString& tooltip, QWidget* parent = nullptr);

    // Draws the icon mirrored in a right-to-left layout (arrows).
    void setMirroredInRightToLeft(bool mirrored) { _mirrored = mirrored; }
    // A switch whose icon takes the primary colour while it is on (checked).
    void setPrimaryWhenChecked(bool primary) { _primaryWhenChecked = primary; }

    QSize sizeHint() const override { return {40, 40}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _mirrored = false;
    bool _primaryWhenChecked = false;
};

} // namespace orbvane
