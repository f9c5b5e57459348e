#pragma once

#include "theme/green_lines_painter.h"

#include <QWidget>

namespace orbvane {

// The app-wide background every page shows through: a soft radial
// gradient from the top centre and the line pattern over it. Its content
// (one child view) fills it.
class GreenBackground : public QWidget {
    Q_OBJECT
public:
    explicit GreenBackground(QWidget* parent = nullptr);

    // Puts `content` into the background, replacing the previous content.
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* _content = nullptr;
};

} // namespace orbvane
