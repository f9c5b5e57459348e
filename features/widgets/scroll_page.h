#pragma once

#include <QMargins>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace orbvane {

class AppBar;

// The kit's page: the app bar over one column, at most `maxWidth` wide and
// centred inside `padding`. The column scrolls under the bar, or fills the
// page when what it holds scrolls itself (a list, a stack of tabs that
// each scroll). It fills PARENT (a screen): the page is its only content,
// and the screen adds its rows to column() and its actions to bar().
class ScrollPage : public QWidget {
    Q_OBJECT
public:
    enum class Body {
        // The column scrolls in a vertical scroll area.
        scrolled,
        // The column takes the page's height; its own lists scroll.
        filled,
    };

    struct Layout {
        Body body = Body::scrolled;
        int maxWidth = 720;
        QMargins padding;
        // Space between the column's rows.
        int spacing = 0;
        // The content asks for no height of its own, so the scroll area
        // sizes it by its height for the width (rows that wrap would
        // otherwise ask for their narrowest height and leave an empty page
        // below the last row).
        bool heightForWidth = false;
    };

    ScrollPage(const QString& title, Layout layout, QWidget* parent);

    AppBar* bar() const { return _bar; }
    // None for a filled page.
    QScrollArea* scrollArea() const { return _scroll; }
    // The centred column and its layout.
    QWidget* columnWidget() const { return _columnWidget; }
    QVBoxLayout* column() const { return _column; }

private:
    AppBar* _bar;
    QScrollArea* _scroll = nullptr;
    QWidget* _columnWidget;
    QVBoxLayout* _column;
};

} // namespace orbvane
