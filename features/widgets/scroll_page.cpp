/*
 * Builds a page from nested layouts: the bar on top, then a content widget whose row layout
 * centres the column. A scrolled page puts the content in a scroll area, a filled one places it
 * directly in the page, and a null _scroll marks the filled case.
 */
#include "features/widgets/scroll_page.h"

#include "features/widgets/app_bar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbvane {

ScrollPage::ScrollPage(const QString& title, Layout layout, QWidget* parent) : QWidget(parent)
{
    if (parent && !parent->layout()) {
        auto* fill = new QVBoxLayout(parent);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->setSpacing(0);
        fill->addWidget(this);
    }
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    _bar = new AppBar(title, this);
    page->addWidget(_bar);

    if (layout.body == Body::scrolled) {
        _scroll = new QScrollArea(this);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
    }
    // For a scrolled page the content has no parent until setWidget() below takes ownership of it.
    auto* content = new QWidget(_scroll ? nullptr : this);
    content->setAutoFillBackground(false);
    if (layout.heightForWidth)
        content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(layout.padding);
    _columnWidget = new QWidget(content);
    _columnWidget->setMaximumWidth(layout.maxWidth);
    _column = new QVBoxLayout(_columnWidget);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(layout.spacing);
    centring->addStretch(0);
    // Only the column has a stretch factor, so it takes the width up to maxWidth and the side
    // stretches share the rest: of 1000 px inside the padding, 720 leaves 140 a side.
    centring->addWidget(_columnWidget, 1);
    centring->addStretch(0);
    if (_scroll) {
        _scroll->setWidget(content);
        page->addWidget(_scroll, 1);
    } else {
        page->addWidget(content, 1);
    }
}

} // namespace orbvane
