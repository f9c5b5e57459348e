#pragma once

#include "features/widgets/app_icons.h"
#include "theme/color_scheme.h"

#include <QWidget>

namespace orbvane {

// An icon standing alone (a state page's large glyph, the lock screen's
// lock), drawn at its size in a colour role of the theme, so it follows
// the theme as it changes. It is decoration: assistive technology skips it.
class ThemedIcon : public QWidget {
    Q_OBJECT
public:
    ThemedIcon(AppIcons::Name name, int size, QColor ColorScheme::*role, QWidget* parent = nullptr);

    AppIcons::Name name() const { return _name; }
    void setName(AppIcons::Name name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcons::Name _name;
    int _size;
    QColor ColorScheme::*_role;
};

} // namespace orbvane
