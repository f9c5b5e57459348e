/*
 * Holds at most one child in a margin-free layout: setting new content deletes the old widget
 * first, and null leaves the wrapper empty.
 */
#include "features/shell/pass_through_view.h"

#include <QVBoxLayout>

namespace orbvane {

PassThroughView::PassThroughView(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void PassThroughView::setContent(QWidget* content)
{
    delete _content;
    _content = content;
    if (_content)
        layout()->addWidget(_content);
}

} // namespace orbvane
