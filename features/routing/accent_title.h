#pragma once

#include "theme/app_theme.h"

#include <QLabel>

namespace orbvane {

// A bold one-line title of the routing controls, read as text: in the
// Russian accent or the theme's primary colour, cut with an ellipsis.
class AccentTitle : public QLabel {
    Q_OBJECT
public:
    AccentTitle(const QString& text, TextRole role, bool russianAccent, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    TextRole _role;
    bool _russianAccent;
};

} // namespace orbvane
