#pragma once

#include "features/widgets/list_tile_geometry.h"
#include "theme/app_theme.h"

#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QString>
#include <QVariant>

class QPainter;

namespace orbvane {

// What one tile shows. Icons are a QIcon or an AppIcons::Name (in a
// QVariant, as list models hand them out); a name is drawn through the
// icons' pixmap cache, which lists with many rows need.
struct ListTileContent {
    QString title;
    // The title is a file or folder name: it keeps its own direction and
    // is cut at its logical end (FileNameText).
    bool titleIsName = false;
    QString subtitle;
    QVariant leadingIcon;
    // The leading icon takes the primary colour (it marks the row).
    bool leadingAccent = false;
    // The leading icon takes this role's colour instead (the error colour
    // of a destructive row); none: as above.
    QColor ColorScheme::*leadingRole = nullptr;
    // The leading part is a picture: THUMBNAIL, or a placeholder while it
    // is null (loading, or not an image after all).
    bool hasThumbnail = false;
    QImage thumbnail;
    QString trailingText;
    QVariant trailingIcon;
    bool enabled = true;
};

// The interaction state a tile is drawn in.
struct ListTileState {
    bool interactive = true;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    bool selected = false;
};

// Draws list tiles from the theme: the one drawing code behind ListTile and
// the list delegates. A widget tile wraps long text onto more lines (it
// grows); a list row keeps one line each and elides.
class ListTilePainter {
public:
    enum class TextFlow { Wrap, Elide };

    // Takes a copy of THEME and its four fonts, so a list keeps one painter
    // while its theme stays.
    explicit ListTilePainter(const AppTheme& theme);

    const AppTheme& theme() const { return _theme; }
    const QFont& titleFont() const { return _titleFont; }
    const QFont& subtitleFont() const { return _subtitleFont; }
    const QFont& trailingFont() const { return _trailingFont; }
    const QFont& sectionHeaderFont() const { return _sectionHeaderFont; }

    // The layout inputs of CONTENT in a tile TILEWIDTH wide. TRAILINGWIDGET
    // is the size of a trailing control that takes the place of painted
    // trailing text or icon (ListTile's), else empty.
    ListTileParts parts(const ListTileContent& content, int tileWidth, TextFlow flow,
                        QSize trailingWidget = QSize()) const;
    void paint(QPainter& painter, const ListTileGeometry& geometry, const ListTileContent& content,
               const ListTileState& state, Qt::LayoutDirection direction, TextFlow flow) const;
    // A section header row: a small label in the primary colour.
    void paintSectionHeader(QPainter& painter, const QRect& tile, const QString& label,
                            Qt::LayoutDirection direction) const;
    // An icon given as a QIcon or an AppIcons::Name, tinted COLOR.
    static void paintIcon(QPainter& painter, const QVariant& icon, const QRect& rect, const QColor& color);
    static bool hasIcon(const QVariant& icon);

private:
    void paintBackground(QPainter& painter, const QRect& tile, const ListTileContent& content,
                         const ListTileState& state) const;
    void paintLeading(QPainter& painter, const ListTileGeometry& geometry, const ListTileContent& content) const;
    void paintTrailing(QPainter& painter, const ListTileGeometry& geometry, const ListTileContent& content,
                       Qt::LayoutDirection direction) const;
    QColor contentColor(const QColor& color, bool enabled) const;
    // Draws TEXT in RECT: on one line when it fits or FLOW elides, else
    // wrapped.
    void drawLine(QPainter& painter, const QRect& rect, const QString& text, Qt::LayoutDirection direction,
                  TextFlow flow, bool isName = false) const;
    // Draws TEXT on one line of RECT in the painter's font, cut with an
    // ellipsis at its end.
    // IS_NAME: the text is a file or folder name (FileNameText's rules).
    void drawElided(QPainter& painter, const QRect& rect, const QString& text, Qt::LayoutDirection direction,
                    bool isName = false) const;

    // TEXT on one line of WIDTH in FONT, cut at its end when it does not fit.
    static QStaticText elidedLine(const QString& text, const QFont& font, int width, Qt::LayoutDirection direction,
                                  bool isName);
    static QStaticText laidOutLine(const QString& text, const QFont& font, Qt::LayoutDirection direction);
    // The width a trailing TEXT takes, measured once per text.
    int trailingTextWidth(const QString& text) const;

    // One line of text as a list row draws it, laid out once: a list that
    // scrolls draws the same few rows again and again.
    struct ElidedKey {
        QString text;
        int width = 0;
        int font = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool isName = false;
        friend bool operator==(const ElidedKey&, const ElidedKey&) = default;
        friend size_t qHash(const ElidedKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.width, key.font, int(key.direction), key.isName);
        }
    };

    AppTheme _theme;
    QFont _titleFont;
    QFont _subtitleFont;
    QFont _trailingFont;
    QFont _sectionHeaderFont;
    // One line's height in each font, measured once.
    int _titleLineHeight;
    int _subtitleLineHeight;
    int _trailingLineHeight;
    mutable QHash<ElidedKey, QStaticText> _lines;
    mutable QHash<QString, int> _trailingWidths;
};

} // namespace orbvane
