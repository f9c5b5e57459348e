#pragma once

#include "features/widgets/app_icons.h"

#include <QAbstractButton>

class QLabel;

namespace orbvane {

// A split-tunnelling mode as a card to press: an icon, a title and a
// description. The chosen one has a 2-pixel border and a tint of the
// primary colour and its icon in it; the other a thin divider-coloured
// border. A press anywhere on it chooses it, also when it is chosen.
class ModeCard : public QAbstractButton {
    Q_OBJECT
public:
    ModeCard(AppIcons::Name icon, const QString& title, const QString& description, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppIcons::Name _icon;
    bool _selected = false;
};

} // namespace orbvane
