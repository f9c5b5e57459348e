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
    void addAction(QWidget* action);

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* _layout;
    AppIconButton* _back = nullptr;
    bool _leadingCloses = false;
    HeadingLabel* _title;
    QLabel* _subtitle = nullptr;
    QString _subtitleText;
    QHBoxLayout* _actions;
    QVBoxLayout* _titles;
};

} // namespace orbvane
