#pragma once

#include <QWidget>

namespace orbvane {

// The small heading over a group of rows or controls: its text in the
// title-small style and the primary colour, 16 in from the leading edge.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QString& text, QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString _text;
};

} // namespace orbvane
