/*
 * Draws a rounded surface and stacks a title, a content layout and a row of buttons on it. Callers
 * fill the content through contentLayout() and the row through addButton(). Stretches in the row
 * decide where the buttons stand, so addButton() and centreButtons() share the _centred flag and
 * can be called in either order.
 */
#include "features/widgets/dialog_card.h"

#include "features/widgets/kit_accessibility.h"
#include "theme/theme_scope.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orbvane {

DialogCard::DialogCard(const QString& title, QWidget* parent)
    : QWidget(parent), _title(new QLabel(title, this)), _content(new QVBoxLayout), _buttons(new QHBoxLayout)
{
    KitAccessibility::install();
    setObjectName(QStringLiteral("dialogCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setFont(ThemeScope::of(this).font(TextRole::HeadlineSmall));
    // A hidden title is skipped by the layout, so an empty one leaves no gap above the content.
    _title->setVisible(!title.isEmpty());
    alignTitle();
    layout->addWidget(_title);
    _content->setSpacing(12);
    // The content has the only stretch factor, so it takes the spare height.
    layout->addLayout(_content, 1);
    _buttons->setSpacing(8);
    // This stretch stays first in the row and pushes the buttons to the trailing end.
    _buttons->addStretch(1);
    layout->addLayout(_buttons);
}

QString DialogCard::title() const
{
    return _title->text();
}

void DialogCard::setTone(Tone tone)
{
    _tone = tone;
    update();
}

void DialogCard::addButton(QWidget* button)
{
    // Once centred, the row ends in a second stretch and the button goes before it: stretch,
    // button, stretch counts 3, so the next one goes in at 2. Otherwise it is appended.
    _buttons->insertWidget(_buttons->count() - (_centred ? 1 : 0), button);
}

void DialogCard::centreButtons()
{
    // A second call would add another stretch and move the buttons off the middle.
    if (_centred)
        return;
    _centred = true;
    _buttons->addStretch(1);
}

// A label lines plain text up by the text's own direction; the title
// follows the page instead, so a Latin name heads an Arabic dialog at the
// right like any other title.
void DialogCard::alignTitle()
{
    const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // Without AlignAbsolute, Qt would swap left and right in a right-to-left layout and undo the
    // side chosen above.
    _title->setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void DialogCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        alignTitle();
}

void DialogCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()), 28, 28);
    const ColorScheme& colors = ThemeScope::of(this).colors();
    painter.fillPath(body, _tone == Tone::Error ? colors.errorContainer : colors.surfaceContainerHigh);
}

} // namespace orbvane
