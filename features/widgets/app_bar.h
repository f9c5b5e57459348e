#pragma once

#include <QWidget>

class QHBoxLayout;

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
    // Adds an action (an icon button, a text button...) after the others.
    void addAction(QWidget* action);

signals:
    void backRequested();

private:
    QHBoxLayout* _layout;
    AppIconButton* _back = nullptr;
    HeadingLabel* _title;
    QHBoxLayout* _actions;
};

} // namespace orbvane
