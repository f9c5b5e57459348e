#pragma once

#include "features/home/home_status.h"

#include <QWidget>

namespace orbvane {

// The home screen's large cloud: filled or outlined, in the colour of the
// shown status (the theme's outline, amber, green or error colour).
class HomeStatusIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 96;

    explicit HomeStatusIcon(QWidget* parent = nullptr);

    void setLook(const StatusLook& look);
    const StatusLook& look() const { return _look; }

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusLook _look;
};

} // namespace orbvane
