#pragma once

#include <QWidget>

class QAbstractScrollArea;

namespace orbvane {

// A header over a body holding a scrolling list, scrolled as one page: the
// list scrolling down first carries the header up out of sight, the list
// taking its room, so the header never covers the list nor pushes it out of
// the window; the wheel turned up at the list's top brings the header back,
// and so do the keyboard's focus entering it and the list reaching its top
// by its scroll bar or a key. The wheel over the header scrolls the page
// the same way.
class ScrollingHeaderFrame : public QWidget {
    Q_OBJECT
public:
    // The frame takes HEADER and BODY; LIST, inside BODY, is the list.
    ScrollingHeaderFrame(QWidget* header, QWidget* body, QAbstractScrollArea* list, QWidget* parent = nullptr);

    // How much of the header is out of sight: 0 (all shown) to its height.
    int headerOffset() const { return _offset; }
    int headerHeight() const;
    // Scrolls the page by PIXELS (down when positive): the header first on
    // the way down, the list first on the way up.
    void scrollPage(int pixels);
    // Shows the whole header again.
    void revealHeader();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void listScrolled(int value);
    void focusMoved(QWidget* now);
    void setOffset(int offset);
    void place();
    int wheelPixels(const QWheelEvent& event) const;

    QWidget* _header;
    QWidget* _body;
    QAbstractScrollArea* _list;
    int _offset = 0;
    int _listValue = 0;
    // Set while the list moves by the frame's hand or by the wheel, whose
    // own steps decide about the header.
    bool _adjusting = false;
    bool _wheeling = false;
};

} // namespace orbvane
