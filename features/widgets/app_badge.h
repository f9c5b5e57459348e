#pragma once

#include <QWidget>

namespace orbvane {

// A badge on the top trailing corner of another view (an icon button, a
// navigation icon): a small dot, or a count in a pill ("99+" past 99), in
// the error colours. It ignores the pointer, so taps go to the view under
// it. Its accessible text is also read as the description of the view it
// marks.
class AppBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxShownCount = 99;

    // The badge becomes a child of `target` and follows its size.
    explicit AppBadge(QWidget& target);

    // A count above zero shows the count; zero hides the badge.
    void setCount(int count);
    int count() const { return _count; }
    // A dot with no number (something new, count unknown).
    void showDot();
    void clear() { setCount(0); }
    bool isDot() const { return _dot; }
    // What a screen reader says for the badge ("3 new files").
    void setAccessibleText(const QString& text);
    // The text drawn in the badge: the count, "99+", or empty for a dot.
    QString label() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();

    QWidget& _target;
    int _count = 0;
    bool _dot = false;
};

} // namespace orbvane
