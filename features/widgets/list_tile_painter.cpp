#include "features/widgets/list_tile_painter.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/file_name_text.h"
#include "features/widgets/focus_ring.h"
#include "features/widgets/icon_painter.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QtMath>

#include <algorithm>
#include <climits>

namespace orbvane {
namespace {

constexpr int kThumbnailRadius = 8;
// Lines laid out beyond these many start the cache over: a few screens of
// rows, each with a title, a subtitle and a trailing text.
constexpr qsizetype kMaxLaidOutLines = 2048;

// The height of TEXT wrapped in WIDTH: the font's line when it takes one.
int wrappedHeight(const QFont& font, const QString& text, int width)
{
    const QFontMetrics metrics(font);
    if (text.isEmpty())
        return metrics.height();
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, std::max(1, width), INT_MAX / 2), Qt::TextWordWrap, text);
    // Against the same text on one line: a script drawn in a fallback font
    // (Arabic in its own family) stands taller than the font's own line.
    const QRect oneLine = metrics.boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2), 0, text);
    return wrapped.height() <= oneLine.height() ? metrics.height() : wrapped.height();
}

void drawText(QPainter& painter, const QRect& rect, const QString& text, Qt::LayoutDirection direction,
              ListTilePainter::TextFlow flow, bool isName = false)
{
    const Qt::Alignment align = QStyle::visualAlignment(direction, Qt::AlignLeft) | Qt::AlignTop;
    if (flow == ListTilePainter::TextFlow::Wrap) {
        painter.drawText(rect, static_cast<int>(align) | Qt::TextWordWrap,
                         isName ? FileNameText::isolated(text) : text);
        return;
    }
    const QString shown = isName ? FileNameText::elided(text, painter.fontMetrics(), rect.width())
                                 : painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, static_cast<int>(align) | Qt::TextSingleLine, shown);
}

} // namespace

ListTilePainter::ListTilePainter(const AppTheme& theme)
    : _theme(theme), _titleFont(theme.font(TextRole::BodyLarge)), _subtitleFont(theme.font(TextRole::BodyMedium)),
      _trailingFont(theme.font(TextRole::LabelMedium)), _sectionHeaderFont(theme.font(TextRole::TitleSmall)),
      _titleLineHeight(QFontMetrics(_titleFont).height()), _subtitleLineHeight(QFontMetrics(_subtitleFont).height()),
      _trailingLineHeight(QFontMetrics(_trailingFont).height())
{
}

bool ListTilePainter::hasIcon(const QVariant& icon)
{
    if (icon.metaType() == QMetaType::fromType<AppIcons::Name>())
        return true;
    return icon.metaType() == QMetaType::fromType<QIcon>() && !icon.value<QIcon>().isNull();
}

void ListTilePainter::paintIcon(QPainter& painter, const QVariant& icon, const QRect& rect, const QColor& color)
{
    if (icon.metaType() == QMetaType::fromType<AppIcons::Name>()) {
        const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawPixmap(rect.topLeft(), AppIcons::pixmap(icon.value<AppIcons::Name>(), rect.width(), color, ratio));
        return;
    }
    if (icon.metaType() == QMetaType::fromType<QIcon>())
        IconPainter::paint(painter, icon.value<QIcon>(), rect, color);
}

ListTileParts ListTilePainter::parts(const ListTileContent& content, int tileWidth, TextFlow flow,
                                     QSize trailingWidget) const
{
    ListTileParts parts;
    if (content.hasThumbnail)
        parts.leading = ListTileLeading::Thumbnail;
    else if (hasIcon(content.leadingIcon))
        parts.leading = ListTileLeading::Icon;
    parts.hasSubtitle = !content.subtitle.isEmpty();
    if (trailingWidget.isValid()) {
        parts.trailing = trailingWidget;
    } else if (hasIcon(content.trailingIcon)) {
        parts.trailing = QSize(ListTileGeometry::kIconSize, ListTileGeometry::kIconSize);
    } else if (!content.trailingText.isEmpty()) {
        // Short by intent (a size, a count, a time); never more than a
        // third of the row.
        const int width = std::min(trailingTextWidth(content.trailingText), tileWidth / 3);
        parts.trailing = QSize(width, _trailingLineHeight);
    }
    // One line is the font's height in both flows, so text that fits lays
    // out alike in a widget and in a list row; only wrapped text that takes
    // more lines is measured (a list row never is: it costs a text layout
    // per row).
    const int width = ListTileGeometry::textWidth(tileWidth, parts);
    parts.titleHeight = flow == TextFlow::Elide ? _titleLineHeight : wrappedHeight(titleFont(), content.title, width);
    if (parts.hasSubtitle) {
        parts.subtitleHeight =
            flow == TextFlow::Elide ? _subtitleLineHeight : wrappedHeight(subtitleFont(), content.subtitle, width);
    }
    return parts;
}

QColor ListTilePainter::contentColor(const QColor& color, bool enabled) const
{
    return enabled ? color : withAlpha(_theme.colors().onSurface, 0.38);
}

void ListTilePainter::paint(QPainter& painter, const ListTileGeometry& geometry, const ListTileContent& content,
                            const ListTileState& state, Qt::LayoutDirection direction, TextFlow flow) const
{
    const ColorScheme& colors = _theme.colors();
    painter.save();
    painter.setLayoutDirection(direction);
    paintBackground(painter, geometry.tile, content, state);
    paintLeading(painter, geometry, content);
    const QColor titleColor = state.selected ? colors.onSecondaryContainer : colors.onSurface;
    painter.setFont(titleFont());
    painter.setPen(contentColor(titleColor, content.enabled));
    drawLine(painter, geometry.title, content.title, direction, flow, content.titleIsName);
    if (!geometry.subtitle.isNull()) {
        painter.setFont(subtitleFont());
        painter.setPen(contentColor(colors.onSurfaceVariant, content.enabled));
        drawLine(painter, geometry.subtitle, content.subtitle, direction, flow);
    }
    paintTrailing(painter, geometry, content, direction);
    painter.restore();
}

void ListTilePainter::paintBackground(QPainter& painter, const QRect& tile, const ListTileContent& content,
                                      const ListTileState& state) const
{
    const ColorScheme& colors = _theme.colors();
    if (state.selected)
        painter.fillRect(tile, colors.secondaryContainer);
    if (!state.interactive || !content.enabled)
        return;
    // The Material state layers: pressed over focused over hovered.
    double opacity = 0;
    if (state.pressed)
        opacity = 0.12;
    else if (state.focused)
        opacity = 0.10;
    else if (state.hovered)
        opacity = 0.08;
    if (opacity > 0)
        painter.fillRect(tile, withAlpha(colors.onSurface, opacity));
    if (state.focused)
        FocusRing::paint(painter, QRectF(tile), 0, _theme);
}

void ListTilePainter::paintLeading(QPainter& painter, const ListTileGeometry& geometry,
                                   const ListTileContent& content) const
{
    const ColorScheme& colors = _theme.colors();
    const QColor iconColor = contentColor(content.leadingRole     ? colors.*content.leadingRole
                                          : content.leadingAccent ? colors.primary
                                                                  : colors.onSurfaceVariant,
                                          content.enabled);
    if (!content.hasThumbnail) {
        if (!geometry.leading.isNull())
            paintIcon(painter, content.leadingIcon, geometry.leading, iconColor);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(geometry.leading), kThumbnailRadius, kThumbnailRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    if (content.thumbnail.isNull()) {
        painter.fillRect(geometry.leading, colors.surfaceContainerHighest);
        const int side = ListTileGeometry::kIconSize;
        QRect icon(0, 0, side, side);
        icon.moveCenter(geometry.leading.center());
        paintIcon(painter, QVariant::fromValue(AppIcons::Name::Image), icon, iconColor);
    } else {
        painter.drawImage(geometry.leading, content.thumbnail);
        if (!content.enabled)
            painter.fillRect(geometry.leading, withAlpha(colors.surface, 0.62));
    }
    painter.restore();
}

void ListTilePainter::paintTrailing(QPainter& painter, const ListTileGeometry& geometry, const ListTileContent& content,
                                    Qt::LayoutDirection direction) const
{
    if (geometry.trailing.isNull())
        return;
    const QColor color = contentColor(_theme.colors().onSurfaceVariant, content.enabled);
    if (hasIcon(content.trailingIcon)) {
        paintIcon(painter, content.trailingIcon, geometry.trailing, color);
        return;
    }
    if (content.trailingText.isEmpty())
        return;
    painter.setFont(trailingFont());
    painter.setPen(color);
    drawElided(painter, geometry.trailing, content.trailingText, direction);
}

void ListTilePainter::drawLine(QPainter& painter, const QRect& rect, const QString& text, Qt::LayoutDirection direction,
                               TextFlow flow, bool isName) const
{
    // Text that fits on one line is drawn alike in both flows, so a widget
    // tile and a list row look the same.
    if (flow == TextFlow::Wrap && painter.fontMetrics().horizontalAdvance(text) > rect.width())
        return drawText(painter, rect, text, direction, flow, isName);
    drawElided(painter, rect, text, direction, isName);
}

void ListTilePainter::drawElided(QPainter& painter, const QRect& rect, const QString& text,
                                 Qt::LayoutDirection direction, bool isName) const
{
    const QFont& font = painter.font();
    const int which = font == _titleFont ? 0 : font == _subtitleFont ? 1 : font == _trailingFont ? 2 : -1;
    if (which < 0)
        return drawText(painter, rect, text, direction, TextFlow::Elide, isName);
    const ElidedKey key{text, rect.width(), which, direction, isName};
    auto line = _lines.constFind(key);
    if (line == _lines.constEnd()) {
        if (_lines.size() >= kMaxLaidOutLines)
            _lines.clear();
        line = _lines.insert(key, elidedLine(text, font, rect.width(), direction, isName));
    }
    const int width = qCeil(line->size().width());
    const int x = direction == Qt::RightToLeft ? rect.right() + 1 - width : rect.left();
    painter.drawStaticText(QPoint(x, rect.top()), *line);
}

QStaticText ListTilePainter::elidedLine(const QString& text, const QFont& font, int width,
                                        Qt::LayoutDirection direction, bool isName)
{
    // Most lines fit. A laid-out line is at least as wide as its advance
    // (an overhanging last letter only widens it), so a whole line that
    // fits needs no cut and the text is shaped once, not measured first;
    // trailing spaces are not in a line's width and take the measured way.
    // A line that only just fits by its advance keeps the layout too.
    const QString whole = isName ? FileNameText::isolated(text) : text;
    QStaticText line = laidOutLine(whole, font, direction);
    if (line.size().width() <= width && !text.isEmpty() && !text.back().isSpace())
        return line;
    const QFontMetrics metrics(font);
    const QString shown =
        isName ? FileNameText::elided(text, metrics, width) : metrics.elidedText(text, Qt::ElideRight, width);
    return shown == whole ? line : laidOutLine(shown, font, direction);
}

QStaticText ListTilePainter::laidOutLine(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    QStaticText line(text);
    line.setTextFormat(Qt::PlainText);
    QTextOption option(QStyle::visualAlignment(direction, Qt::AlignLeft));
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    line.setTextOption(option);
    line.setPerformanceHint(QStaticText::AggressiveCaching);
    line.prepare(QTransform(), font);
    return line;
}

int ListTilePainter::trailingTextWidth(const QString& text) const
{
    auto found = _trailingWidths.constFind(text);
    if (found == _trailingWidths.constEnd()) {
        if (_trailingWidths.size() >= kMaxLaidOutLines)
            _trailingWidths.clear();
        // Rounded up: a width rounded down would cut the text it measures.
        found = _trailingWidths.insert(text, qCeil(QFontMetricsF(_trailingFont).horizontalAdvance(text)));
    }
    return *found;
}

void ListTilePainter::paintSectionHeader(QPainter& painter, const QRect& tile, const QString& label,
                                         Qt::LayoutDirection direction) const
{
    painter.save();
    painter.setLayoutDirection(direction);
    painter.setFont(sectionHeaderFont());
    painter.setPen(_theme.colors().primary);
    const QRect rect = ListTileGeometry::sectionHeaderLabel(tile);
    const QString shown = painter.fontMetrics().elidedText(label, Qt::ElideRight, rect.width());
    const Qt::Alignment align = QStyle::visualAlignment(direction, Qt::AlignLeft) | Qt::AlignVCenter;
    painter.drawText(rect, static_cast<int>(align) | Qt::TextSingleLine, shown);
    painter.restore();
}

} // namespace orbvane
