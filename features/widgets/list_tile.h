#pragma once

#include "features/widgets/list_tile_geometry.h"
#include "features/widgets/list_tile_painter.h"

#include <QIcon>
#include <QWidget>

namespace orbvane {

// A row of a list: an optional leading icon or picture, a title, an
// optional subtitle and an optional trailing control (or a short trailing
// text or icon). 56 high with one line, 72 with two; longer text wraps and
// the tile grows. A list view draws the same row with ListTileDelegate,
// through the same layout and drawing code.
// A tile that can be tapped is also reached with Tab and pressed with Return
// or Space.
class ListTile : public QWidget {
    Q_OBJECT
public:
    explicit ListTile(const QString& title, const QString& subtitle = QString(), QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // The title is a file or folder name (FileNameText).
    void setTitleIsName(bool isName);
    QString title() const { return _content.title; }
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return _content.subtitle; }
    void setLeadingIcon(const QIcon& icon);
    // Draws the leading icon in the primary colour, marking the row.
    void setLeadingAccent(bool accent);
    // Draws the leading icon in ROLE's colour (the error colour of a
    // destructive row); none goes back to the usual colour.
    void setLeadingRole(QColor ColorScheme::*role);
    // A picture in place of the icon (a thumbnail); a null image shows the
    // placeholder.
    void setLeadingImage(const QImage& image);
    // The tile takes `trailing`, replacing the previous one.
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return _trailing; }
    // Short text (a size, a count) or an icon at the end, when there is no
    // trailing control.
    void setTrailingText(const QString& text);
    void setTrailingIcon(const QIcon& icon);
    // Whether a tap on the tile sends clicked() (on by default).
    void setTappable(bool tappable);
    // Drawn as the chosen row of a list (a picker's current choice).
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    // One of a picker's exclusive choices: read as a radio button, checked
    // while selected.
    void setExclusiveChoice(bool exclusive) { _exclusiveChoice = exclusive; }
    bool isExclusiveChoice() const { return _exclusiveChoice; }

    // The layout the tile is painted with at its current size.
    ListTileGeometry tileGeometry() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ListTileParts partsAt(int width) const;
    QSize trailingSize() const;
    void contentChanged();

    ListTileContent _content;
    QWidget* _trailing = nullptr;
    bool _tappable = true;
    bool _pressed = false;
    bool _selected = false;
    bool _exclusiveChoice = false;
};

} // namespace orbvane
