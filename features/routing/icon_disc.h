#pragma once

#include "features/widgets/app_icons.h"

#include <QWidget>

namespace orbvane {

// A round badge holding one icon (a state page's picture): a disc of the
// theme's high surface container with the icon at half its size in the
// icon colour, a little faded. Decoration only.
class IconDisc : public QWidget {
    Q_OBJECT
public:
    IconDisc(AppIcons::Name icon, int diameter, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcons::Name _icon;
    int _diameter;
};

} // namespace orbvane
