/*
 * Lays buttons out in one box layout whose direction is switched between horizontal and vertical.
 * Adding a button and resizing the row both lead to arrange(), which compares the width at hand
 * with what the buttons need side by side.
 */
#include "features/widgets/button_row.h"

#include <QBoxLayout>
#include <QResizeEvent>

namespace orbvane {
namespace {

constexpr int kButtonRowGap = 8;

} // namespace

ButtonRow::ButtonRow(QWidget* parent) : QWidget(parent), _layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(kButtonRowGap);
}

void ButtonRow::addButton(QWidget* button)
{
    _buttons.append(button);
    _layout->addWidget(button, 1);
    // A new button can raise the needed width without any resize, so the direction is decided
    // again here.
    arrange(width());
}

bool ButtonRow::isStacked() const
{
    return _layout->direction() == QBoxLayout::TopToBottom;
}

int ButtonRow::sideBySideWidth() const
{
    int widest = 0;
    // With widths 60, 100 and 80 the row needs 3 * 100 + 2 * 8 = 316.
    for (const QWidget* button : _buttons)
        widest = std::max(widest, button->sizeHint().width());
    // Equal shares: each as wide as the widest label needs.
    return widest * int(_buttons.size()) + kButtonRowGap * std::max(0, int(_buttons.size()) - 1);
}

QSize ButtonRow::minimumSizeHint() const
{
    int widest = 0;
    for (const QWidget* button : _buttons)
        widest = std::max(widest, button->minimumSizeHint().width());
    // Only the widest button counts, since the row can stack. A sum of the buttons here would keep
    // a parent layout from ever making it narrow enough to do so.
    return {widest, QWidget::minimumSizeHint().height()};
}

void ButtonRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void ButtonRow::arrange(int width)
{
    const QBoxLayout::Direction direction =
        width >= sideBySideWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_layout->direction() != direction)
        _layout->setDirection(direction);
}

} // namespace orbvane
