#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QVariantAnimation;

namespace orbvane {

// The base of the kit's modal views (dialogs, the bottom sheet, full-screen
// pages such as the on-screen keyboard): a layer over the whole window with
// a scrim, that keeps keyboard focus inside itself and ends once with a
// result. It lives inside the window, so it takes the window's theme and
// layout direction and needs no window of its own.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    ~ModalOverlay() override;

    // Shows the overlay over the window and focuses initialFocus(), or its
    // first control when that is none.
    void open();
    // Ends the overlay with `result` (none for a dismissal): finished() is
    // sent once, then the overlay goes away. Later calls do nothing.
    void finish(const QVariant& result = QVariant());
    bool isFinished() const { return _finished; }

    // Whether a tap on the scrim or Escape dismisses it (on by default).
    void setDismissible(bool dismissible) { _dismissible = dismissible; }

    // The panel that holds the content: a press outside it dismisses.
    virtual QRect panelRect() const = 0;

    // Opens `overlay` and completes with its result once it ends; an
    // overlay destroyed before it ended gives none.
    static QCoro::Task<QVariant> openAndWait(QPointer<ModalOverlay> overlay);
    // The same for an overlay whose result nobody reads.
    static QCoro::Task<> openUntilClosed(QPointer<ModalOverlay> overlay);

signals:
    // Once, when the overlay ends; sent also when it is destroyed unended,
    // so whoever awaits it never waits forever.
    void finished(const QVariant& result);

protected:
    // Takes the window of `anchor`; the overlay covers it.
    explicit ModalOverlay(QWidget* anchor);

    // How far the entry animation has come, 0 to 1 (1 with animations off).
    double entryProgress() const { return _progress; }
    // The scrim's opacity when fully shown; 0 for a page that covers all.
    void setScrimOpacity(double opacity) { _scrimOpacity = opacity; }
    // The control focused as the overlay opens: its focus proxy.
    virtual QWidget* initialFocus() const { return focusProxy(); }
    // Arrow keys move focus to the nearest control in their direction;
    // false when there is none that way (or KEY is no arrow).
    bool moveFocusToward(int key);
    // Called as the entry animation moves and when the window resizes.
    virtual void layoutPanel() = 0;
    // Places CARD in the middle of the overlay: as wide as the overlay less
    // MARGIN on each side, within MIN_WIDTH to MAX_WIDTH, as high as its
    // content for that width (at most the overlay's height less the
    // margins); it comes in from a little below as the overlay fades in.
    void placeCentred(QWidget& card, int margin, int minWidth, int maxWidth);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QList<QWidget*> focusableControls() const;

    QPointer<QWidget> _previousFocus;
    QVariantAnimation* _entry;
    double _progress = 0;
    double _scrimOpacity = 0.32;
    bool _dismissible = true;
    bool _finished = false;
};

} // namespace orbvane
