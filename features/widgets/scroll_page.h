#pragma once

#include <QMargins>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace orbvane {

class AppBar;

// The kit's scrolling page: the app bar over a vertical scroll area whose
// content is one column, at most `maxWidth` wide and centred inside
// `padding`. It fills PARENT (a screen): the page is its only content, and
// the screen adds its rows to column() and its actions to bar().
class ScrollPage : public QWidget {
    Q_OBJECT
public:
    struct Layout {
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
    QScrollArea* scrollArea() const { return _scroll; }
    // The centred column and its layout.
    QWidget* columnWidget() const { return _columnWidget; }
    QVBoxLayout* column() const { return _column; }

private:
    AppBar* _bar;
    QScrollArea* _scroll;
    QWidget* _columnWidget;
    QVBoxLayout* _column;
};

} // namespace orbvane
