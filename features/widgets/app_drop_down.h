#pragma once

#include <QComboBox>

namespace orbvane {

// A choice from a list, drawn as an outlined field with the chosen entry
// and an arrow; the list opens under it. Items and the current index are
// QComboBox's. An entry may carry a second line (an address under a name),
// drawn smaller and muted in the open list; the field shows the first.
class AppDropDown : public QComboBox {
    Q_OBJECT
public:
    // The item role holding an entry's second line.
    static constexpr int kSubtitleRole = Qt::UserRole + 100;

    explicit AppDropDown(QWidget* parent = nullptr);

    // Adds an entry of TITLE with SUBTITLE under it ("" for one line).
    void addTwoLineItem(const QString& title, const QString& subtitle, const QVariant& data = {});

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orbvane
