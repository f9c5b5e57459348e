#pragma once

#include "theme/color_scheme.h"

#include <QAbstractButton>

namespace orbvane {

// A text button (a pill with no fill, 40 high) whose label takes one
// colour role of the scheme instead of the primary colour: the error colour
// for a destructive action in a dialog, the text colour of a container for
// the actions of a banner drawn on it.
class RoleTextButton : public QAbstractButton {
    Q_OBJECT
public:
    using Role = QColor ColorScheme::*;

    RoleTextButton(Role role, const QString& text, QWidget* parent = nullptr);

    Role role() const { return _role; }
    // The label's colour in the current theme (while enabled).
    QColor contentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont labelFont() const;

    Role _role;
};

} // namespace orbvane
