#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace orbvane {

class AppIconButton;
class HeadingLabel;

// A page's top bar: transparent over the background, 64 high, an optional
// back arrow, the title, and a row of actions at the trailing end.
class AppBar : public QWidget {
    Q_OBJECT
public:
    // From this width up the bar is wide: the title keeps its room beside
    // actions that a narrow bar leaves out or shows shorter.
    static constexpr int kWideWidth = 640;
    // Where an action shows: in any bar, only in a wide one, or only in a
    // narrow one (an icon alone standing in for a wide bar's labelled button).
    enum class Room { any, wide, narrow };

    explicit AppBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Shows the back arrow with this tooltip; backRequested() on a tap.
    void showBackButton(const QString& tooltip);
    // The leading button as a close button (true) or the back arrow, with
    // this tooltip; backRequested() on a tap either way.
    void setLeadingClose(bool close, const QString& tooltip);
    bool leadingCloses() const { return _leadingCloses; }
    // A second line under the title in the small body style, cut with an
    // ellipsis; empty hides it.
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return _subtitleText; }
    // Adds an action (an icon button, a text button...) after the others.
    // The bar shows or hides an action of a wide or narrow bar as its width
    // changes.
    void addAction(QWidget* action, Room room = Room::any);

    // The narrow bar's, whatever the bar's width now: a window can then
    // narrow at once past the actions only a wide bar shows.
    QSize minimumSizeHint() const override;

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RoomedAction {
        QWidget* action;
        Room room;
    };
    void fitActions();

    QHBoxLayout* _layout;
    AppIconButton* _back = nullptr;
    bool _leadingCloses = false;
    HeadingLabel* _title;
    QLabel* _subtitle = nullptr;
    QString _subtitleText;
    QHBoxLayout* _actions;
    QVBoxLayout* _titles;
    QList<RoomedAction> _roomed;
};

} // namespace orbvane
