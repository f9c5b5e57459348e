#pragma once

#include <QLabel>

namespace orbvane {

// A page's or a section's title: a plain-text label that assistive
// technology announces as a heading.
class HeadingLabel : public QLabel {
    Q_OBJECT
public:
    explicit HeadingLabel(const QString& text, QWidget* parent = nullptr);

    // Draws one line cut with an ellipsis when the text is wider than the
    // label (a bar's title); text() stays the whole text.
    void setElided(bool elided);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _elided = false;
};

} // namespace orbvane
