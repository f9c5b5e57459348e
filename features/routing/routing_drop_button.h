#pragma once

#include "features/widgets/app_icons.h"

#include <QAbstractButton>

namespace orbvane {

// The routing block's outlined drop-down button: an icon, one line of text
// cut with an ellipsis and a drop-down arrow, in the Russian accent or the
// theme's primary colour. A click opens what it names (a picker's sheet).
class RoutingDropButton : public QAbstractButton {
    Q_OBJECT
public:
    RoutingDropButton(AppIcons::Name icon, bool russianAccent, QWidget* parent = nullptr);

    // The label; it is also the button's accessible name, after PURPOSE
    // (what the button chooses) when one is given.
    void setLabel(const QString& label, const QString& purpose = QString());
    QString label() const { return text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AppIcons::Name _icon;
    bool _russianAccent;
};

} // namespace orbvane
