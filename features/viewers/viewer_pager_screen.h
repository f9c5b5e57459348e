#pragma once

#include "features/screens/screen.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

class QLabel;

namespace orbvane {

class AppBar;
class PagerArrowButton;

// The frame both full-screen pagers share (the local files' and the remote
// gallery's): black behind everything whatever the app's theme, the app bar
// with the title and the counter, the body holding one page at a time that
// slides in from the side it comes from, the round side arrows centred on
// the body's edges, the keys, a tap that toggles the controls, a swipe that
// turns the page, and the delete question. What these do is the subclass's
// model's: the frame only passes them on.
class ViewerPagerScreen : public Screen {
    Q_OBJECT
public:
    explicit ViewerPagerScreen(const ScreenContext& context, QWidget* parent = nullptr);
    ~ViewerPagerScreen() override;

    QWidget* currentPage() const { return _page; }
    PagerArrowButton& previousArrow() const { return *_previous; }
    PagerArrowButton& nextArrow() const { return *_next; }

    // A drag this long across the page turns it.
    static constexpr int kSwipeDistance = 80;
    // The arrows' distance from the body's edges.
    static constexpr int kArrowInset = 8;

protected:
    // One page back (-1) or forward (+1).
    virtual void goBy(int delta) = 0;
    // A tap on the page that no control took.
    virtual void tapped() = 0;
    // A key press; whether the model took it.
    virtual bool keyPressed(int key, bool repeat) = 0;
    // While set (two fingers on a zoomable page) a swipe turns nothing.
    virtual bool pageLocked() const = 0;

    AppBar& bar() const { return *_bar; }
    QWidget& body() const { return *_body; }
    // Adds an action after the counter in the app bar.
    void addBarAction(QWidget* action);
    void showHeader(const QString& title, const QString& counter);
    void showArrows(bool previous, bool next);
    // Puts PAGE (a child of the body, or null) in place of the shown one;
    // with a FROMINDEX (not -1) it slides in from that side.
    void replacePage(QWidget* page, int fromIndex, int toIndex, int durationMs);
    // Asks QUESTION once at a time; ANSWER gets yes or no.
    void askDelete(const QString& question, std::function<QCoro::Task<void>(bool)> answer);

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeArrows();

    AppBar* _bar;
    QLabel* _counter;
    QWidget* _body;
    QPointer<QWidget> _page;
    PagerArrowButton* _previous;
    PagerArrowButton* _next;
    bool _asking = false;
    QPoint _pressAt;
};

} // namespace orbvane
