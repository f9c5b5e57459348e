/*
 * Paints one choice of a picker by hand on a QAbstractButton. The constructor copies the entry's
 * state into the button's checked flag, text and accessible strings, while paintEvent draws from
 * the stored entry itself. The entry is never changed after construction, so another selection or
 * title needs a new tile. sizeHint and paintEvent build on the same constants and on titleFont(),
 * so a change to the layout in one has to be made in the other.
 */
#include "features/routing/picker_entry_tile.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/focus_ring.h"
#include "features/widgets/pointer_hover.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int kTilePadding = 16;
constexpr int kTileIconSize = 22;
constexpr int kTileGap = 16;
constexpr int kTileVertical = 8;

} // namespace

PickerEntryTile::PickerEntryTile(PickerEntry entry, bool russianAccent, QWidget* parent)
    : QAbstractButton(parent), _entry(std::move(entry)), _russianAccent(russianAccent)
{
    setCheckable(true);
    // The flag is set once from the entry. nextCheckState() is overridden to do nothing, so a
    // click reports itself without flipping the flag away from the mark that is drawn.
    setChecked(_entry.selected);
    setText(_entry.title);
    setAccessibleName(_entry.title);
    setAccessibleDescription(_entry.subtitle);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FocusRing::attach(*this);
}

// Turns a stored colour into the one to draw. fromRgba() keeps the alpha byte, so a colour passed
// in needs 0xFF on top: 0x00RRGGBB would come out fully transparent.
QColor PickerEntryTile::readableColor(QRgb meaning, const AppTheme& theme)
{
    // Tested before the brightness of the theme, because the theme supplies its own accent in dark
    // and light mode alike.
    if (meaning == AppTheme::russianRoutingColor)
        return theme.russianAccent();
    if (theme.isDark())
        return QColor::fromRgba(meaning);
    // On light surfaces the amber and the grey read below 4.5:1: a darker
    // shade of each keeps the meaning.
    if (meaning == ServerPickerModel::legacyServerColor)
        return QColor::fromRgba(0xFF8A5300);
    if (meaning == ServerPickerModel::deadServerColor)
        return QColor::fromRgba(0xFF6B6B6B);
    return QColor::fromRgba(meaning);
}

// Measuring and painting share this font, so a bold title gets the width it really needs.
QFont PickerEntryTile::titleFont() const
{
    QFont font = ThemeScope::of(this).font(TextRole::BodyLarge);
    if (_entry.bold)
        font.setWeight(QFont::Bold);
    return font;
}

QSize PickerEntryTile::sizeHint() const
{
    const AppTheme& theme = ThemeScope::of(this);
    // With a 24 pixel title and a 16 pixel subtitle this gives 24 + 16 + 16 + 2 = 58. Without the
    // subtitle it is 40, which the lower bound raises to 48.
    int height = QFontMetrics(titleFont()).height() + 2 * kTileVertical;
    if (!_entry.subtitle.isEmpty())
        height += QFontMetrics(theme.font(TextRole::LabelSmall)).height() + 2;
    // The width counts the title but not the subtitle, so a subtitle wider than its title may be
    // elided.
    return {2 * kTilePadding + kTileIconSize + kTileGap + QFontMetrics(titleFont()).horizontalAdvance(_entry.title),
            std::max(height, 48)};
}

QSize PickerEntryTile::minimumSizeHint() const
{
    // Leaves out the text, giving 32 + 22 + 16 = 70, so a layout can squeeze the tile and the
    // title elides instead of forcing the width.
    return {2 * kTilePadding + kTileIconSize + kTileGap, sizeHint().height()};
}

void PickerEntryTile::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const AppTheme& theme = ThemeScope::of(this);
    const ColorScheme& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || pointerIsOver(*this))
        painter.fillRect(rect(), withAlpha(colors.onSurface, isDown() ? 0.12 : 0.08));

    const QColor markColor = _russianAccent ? theme.russianAccent() : colors.primary;
    // Positions are worked out left to right and mirrored by visualRect() when drawn. In a tile
    // 200 wide the icon starts at 16, or at 162 in a right-to-left layout.
    const QRect icon(kTilePadding, (height() - kTileIconSize) / 2, kTileIconSize, kTileIconSize);
    painter.drawPixmap(QStyle::visualRect(layoutDirection(), rect(), icon),
                       AppIcons::pixmap(_entry.selected ? AppIcons::Name::RadioChecked : AppIcons::Name::RadioUnchecked,
                                        kTileIconSize, _entry.selected ? markColor : colors.onSurfaceVariant,
                                        devicePixelRatioF()));

    QColor titleColor = _entry.color ? readableColor(*_entry.color, theme) : colors.onSurface;
    // Dimming comes last and replaces the meaning colour; the subtitle keeps its own colour.
    if (_entry.dimmed)
        titleColor = withAlpha(colors.onSurface, 0.38);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1: 37 + 1 + 16 puts the
    // text at 54.
    const int textLeft = icon.right() + 1 + kTileGap;
    const int textWidth = width() - textLeft - kTilePadding;
    const QFont title = titleFont();
    const QFont small = theme.font(TextRole::LabelSmall);
    const int titleHeight = QFontMetrics(title).height();
    const int smallHeight = _entry.subtitle.isEmpty() ? 0 : QFontMetrics(small).height() + 2;
    // Centres title and subtitle as one block: in a height of 58 with 24 and 18 the block starts
    // at 8.
    const int top = (height() - titleHeight - smallHeight) / 2;
    const int align = int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter));
    painter.setFont(title);
    painter.setPen(titleColor);
    painter.drawText(QStyle::visualRect(layoutDirection(), rect(), QRect(textLeft, top, textWidth, titleHeight)), align,
                     QFontMetrics(title).elidedText(_entry.title, Qt::ElideRight, textWidth));
    if (!_entry.subtitle.isEmpty()) {
        QColor subtitleColor = colors.onSurfaceVariant;
        if (_entry.tone == PickerEntry::Tone::noInternet)
            subtitleColor = colors.error;
        else if (_entry.tone == PickerEntry::Tone::legacy)
            subtitleColor = readableColor(ServerPickerModel::legacyServerColor, theme);
        painter.setFont(small);
        painter.setPen(subtitleColor);
        // smallHeight includes the 2 pixel gap above the subtitle, so the gap is added to the top
        // and taken off the height.
        const QRect line(textLeft, top + titleHeight + 2, textWidth, smallHeight - 2);
        painter.drawText(QStyle::visualRect(layoutDirection(), rect(), line), align,
                         QFontMetrics(small).elidedText(_entry.subtitle, Qt::ElideRight, textWidth));
    }
    FocusRing::paint(painter, *this, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
}

} // namespace orbvane
