/*
 * Paints one line of themed text and sizes itself to it. The size hint and the painting use the
 * same font and paddings, so the fixed height fits the line.
 */
#include "features/widgets/section_header.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int kHeaderSidePadding = 16;
constexpr int kHeaderTopPadding = 16;
constexpr int kHeaderBottomPadding = 8;

} // namespace

SectionHeader::SectionHeader(const QString& text, QWidget* parent) : QWidget(parent), _text(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void SectionHeader::setText(const QString& text)
{
    _text = text;
    setAccessibleName(text);
    // The width hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QFont SectionHeader::textFont() const
{
    return ThemeScope::of(this).font(TextRole::TitleSmall);
}

QSize SectionHeader::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    return {2 * kHeaderSidePadding + metrics.horizontalAdvance(_text),
            kHeaderTopPadding + metrics.height() + kHeaderBottomPadding};
}

QSize SectionHeader::minimumSizeHint() const
{
    // Only the side paddings are needed across, as text that does not fit is cut with an ellipsis.
    return {2 * kHeaderSidePadding, sizeHint().height()};
}

void SectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont font = textFont();
    const QFontMetrics metrics(font);
    // A widget 200 wide leaves 168 for the text; below 32 the width stops at 0.
    const QRect area(kHeaderSidePadding, kHeaderTopPadding, std::max(0, width() - 2 * kHeaderSidePadding),
                     metrics.height());
    painter.setFont(font);
    painter.setPen(isEnabled() ? ThemeScope::of(this).colors().primary
                               : withAlpha(ThemeScope::of(this).colors().onSurface, 0.38));
    // AlignLeading becomes right alignment in a right-to-left layout, so the text starts at the
    // leading edge there too.
    painter.drawText(QStyle::visualRect(layoutDirection(), rect(), area),
                     static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading)) | Qt::AlignVCenter |
                         Qt::TextSingleLine,
                     metrics.elidedText(_text, Qt::ElideRight, area.width()));
}

} // namespace orbvane
