#include "features/servers/page_column.h"

#include <QHBoxLayout>
#include <QWidget>

namespace orbvane {
namespace {

constexpr int kMaxColumnWidth = 720;

} // namespace

QWidget* pageColumn(QWidget* content, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setMaximumWidth(kMaxColumnWidth);
    // The column takes all it may; the sides share what is left.
    layout->addStretch(1);
    layout->addWidget(content, 1000);
    layout->addStretch(1);
    return row;
}

} // namespace orbvane
