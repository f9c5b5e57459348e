#pragma once

#include <QLabel>

namespace orbvane {

// A page's or a section's title: a plain-text label that assistive
// technology announces as a heading.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit HeadingLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace orbvane
