#pragma once

#include "features/widgets/app_icons.h"

#include <QAbstractButton>

namespace orbvane {

class CircularProgress;

// The camera's 68 × 68 round shutter: a light ring, filled red while
// recording and light otherwise, with the mode's icon or a progress
// indicator while busy.
class ShutterButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 68;

    explicit ShutterButton(QWidget* parent = nullptr);

    void setLook(AppIcons::Name icon, bool recording, bool busy);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcons::Name _icon = AppIcons::Name::Camera;
    bool _recording = false;
    CircularProgress* _progress;
};

} // namespace orbvane
