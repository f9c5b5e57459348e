/*
 * Paints and sizes the server list's rows by the type that each index reports. Tiles go to
 * ListTileDelegate, and paint then adds a divider when the row asks for one; section and group
 * headers have their own painters, and the footer stays blank. Horizontal positions are worked out
 * as if left to right and pass through serverRowPart, which mirrors them for right-to-left
 * layouts. Text and counts come from the model's roles, so nothing about a row is kept here
 * between calls.
 */
#include "features/servers/server_list_delegate.h"

#include "features/servers/server_list_model.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/list_tile_geometry.h"
#include "features/widgets/row_list_model.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int kGroupIndent = 28;
constexpr int kGroupIconSize = 16;
constexpr int kPillRadius = 10;
constexpr int kPillPadding = 8;
constexpr int kHeaderGap = 8;
constexpr int kServerDividerIndent = 16;

// Missing data for this role converts to 0, which is the tile type, so such a row is drawn as an
// ordinary tile.
ServerListRowType serverRowType(const QModelIndex& index)
{
    return static_cast<ServerListRowType>(index.data(ServerRowTypeRole).toInt());
}

// RECT's part from START logical pixels in, WIDTH wide, in DIRECTION.
QRect serverRowPart(const QRect& rect, int start, int width, Qt::LayoutDirection direction)
{
    // In a row 300 wide starting at 0, a part with start 28 and width 16 lands at x 28 left to
    // right and at 300 - 28 - 16 = 256 right to left.
    const QRect logical(rect.left() + start, rect.top(), width, rect.height());
    return QStyle::visualRect(direction, rect, logical);
}

} // namespace

void ServerListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (serverRowType(index)) {
    case ServerListRowType::section:
        return paintSection(*painter, option, index);
    case ServerListRowType::group:
        return paintGroup(*painter, option, index);
    case ServerListRowType::footer:
        return;
    case ServerListRowType::tile:
        break;
    }
    ListTileDelegate::paint(painter, option, index);
    if (!index.data(ServerDividerRole).toBool())
        return;
    const AppTheme& theme = ThemeScope::of(option.widget);
    const QRect& rect = option.rect;
    // QRect::bottom() is the last pixel line inside the row, so the divider stays within the
    // tile's own area. It is indented at the leading edge and runs to the trailing one.
    const QRect line = serverRowPart(QRect(rect.left(), rect.bottom(), rect.width(), 1), kServerDividerIndent,
                                     rect.width() - kServerDividerIndent, option.direction);
    painter->fillRect(line, theme.dividerColor());
}

QSize ServerListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (serverRowType(index)) {
    case ServerListRowType::section:
        return {0, ListTileGeometry::kSectionHeaderHeight};
    case ServerListRowType::group:
        return {0, 40};
    case ServerListRowType::footer:
        return {0, kFooterHeight};
    case ServerListRowType::tile:
        break;
    }
    return ListTileDelegate::sizeHint(option, index);
}

void ServerListDelegate::paintSection(QPainter& painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    const AppTheme& theme = ThemeScope::of(option.widget);
    const bool russian = index.data(ServerAccentRole).toInt() == static_cast<int>(ServerSectionView::Accent::russian);
    const QColor accent = russian ? theme.russianAccent() : theme.colors().primary;
    // The top 8 pixels stay empty to part the header from the row above; they come out of the
    // height that sizeHint gives.
    const QRect row = option.rect.adjusted(0, 8, 0, 0);
    painter.save();
    QFont titleFont = theme.font(TextRole::TitleSmall);
    titleFont.setWeight(QFont::Bold);
    QFont countFont = theme.font(TextRole::LabelSmall);
    countFont.setWeight(QFont::Bold);
    const QString count = QString::number(index.data(ServerCountRole).toInt());
    // The pill is measured first because the title gets only what is left. A count 6 pixels wide
    // makes a pill of 6 + 2 * 8 = 22.
    const int pillWidth = QFontMetrics(countFont).horizontalAdvance(count) + 2 * kPillPadding;
    const int pillHeight = QFontMetrics(countFont).height() + 4;
    const int textRoom = row.width() - 2 * ListTileGeometry::kSidePadding - kHeaderGap - pillWidth;
    QFontMetrics titleMetrics(titleFont);
    // In a narrow row the room can fall below zero, so it is clamped before eliding.
    const QString title =
        titleMetrics.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, std::max(0, textRoom));
    const int titleWidth = titleMetrics.horizontalAdvance(title);
    // The width is that of the elided title, so the pill follows the visible text and not the full
    // name.
    const QRect titleRect = serverRowPart(row, ListTileGeometry::kSidePadding, titleWidth, option.direction);
    painter.setFont(titleFont);
    painter.setPen(accent);
    painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, title);

    const QRect pillColumn =
        serverRowPart(row, ListTileGeometry::kSidePadding + titleWidth + kHeaderGap, pillWidth, option.direction);
    const QRect pill(pillColumn.left(), pillColumn.center().y() - pillHeight / 2, pillWidth, pillHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, 0.15));
    painter.drawRoundedRect(pill, kPillRadius, kPillRadius);
    painter.setFont(countFont);
    painter.setPen(accent);
    painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, count);
    painter.restore();
}

void ServerListDelegate::paintGroup(QPainter& painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const AppTheme& theme = ThemeScope::of(option.widget);
    const QColor primary = theme.colors().primary;
    const QRect& row = option.rect;
    painter.save();
    const QRect iconColumn = serverRowPart(row, kGroupIndent, kGroupIconSize, option.direction);
    // The column spans the whole row height; the icon is cut down to a square centred in it.
    const QRect icon(iconColumn.left(), row.center().y() - kGroupIconSize / 2, kGroupIconSize, kGroupIconSize);
    QPixmap arrow =
        AppIcons::pixmap(AppIcons::Name::TurnRight, kGroupIconSize, primary, painter.device()->devicePixelRatioF());
    // serverRowPart moves the icon to the other side but doesn't flip its drawing, so the arrow is
    // mirrored here.
    if (option.direction == Qt::RightToLeft)
        arrow = arrow.transformed(QTransform::fromScale(-1, 1));
    painter.drawPixmap(icon, arrow);

    QFont nameFont = theme.font(TextRole::BodyMedium);
    nameFont.setWeight(QFont::DemiBold);
    const QFont countFont = theme.font(TextRole::BodySmall);
    const QString count = QStringLiteral("(%1)").arg(index.data(ServerCountRole).toInt());
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    const int textStart = kGroupIndent + kGroupIconSize + kHeaderGap;
    // Text starts at 28 + 16 + 8 = 52. The room sets aside a full 8-pixel gap before the count,
    // which is then drawn 4 pixels after the name: a name 100 wide puts the count at 156.
    const int room = row.width() - textStart - ListTileGeometry::kSidePadding - kHeaderGap - countWidth;
    QFontMetrics nameMetrics(nameFont);
    const QString name = nameMetrics.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, std::max(0, room));
    const int nameWidth = nameMetrics.horizontalAdvance(name);
    painter.setFont(nameFont);
    painter.setPen(primary);
    painter.drawText(serverRowPart(row, textStart, nameWidth, option.direction),
                     Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, name);
    painter.setFont(countFont);
    painter.setPen(withAlpha(primary, 0.7));
    painter.drawText(serverRowPart(row, textStart + nameWidth + kHeaderGap / 2, countWidth, option.direction),
                     Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, count);
    painter.restore();
}

} // namespace orbvane
