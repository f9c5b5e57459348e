#include "features/widgets/heading_label.h"

#include "features/widgets/file_name_text.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QStyle>

namespace orbvane {
namespace {

class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::Heading) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* headingFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("orbvane::HeadingLabel") && object && object->isWidgetType())
        return new HeadingAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

HeadingLabel::HeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    (void)installed;
    setTextFormat(Qt::PlainText);
}

void HeadingLabel::setElided(bool elided)
{
    _elided = elided;
    update();
}

void HeadingLabel::paintEvent(QPaintEvent* event)
{
    if (!_elided)
        return QLabel::paintEvent(event);
    // Drawn here whether it fits or not: a plain label would align a title
    // by its own script, so a Latin file name sat on the far left of a
    // right-to-left bar; a title starts where the layout starts.
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    // Isolated, the title reads in the direction of its own first letter: an
    // address keeps its final "/" at its end in a right-to-left bar.
    painter.drawText(room, static_cast<int>(align) | Qt::TextSingleLine,
                     FileNameText::elided(text(), fontMetrics(), room.width()));
}

} // namespace orbvane
