#include "features/widgets/heading_label.h"

#include <QAccessibleWidget>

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

} // namespace orbvane
