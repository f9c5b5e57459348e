#pragma once

#include <QIcon>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace orbvane {

// A row of a list: an optional leading icon, a title, an optional subtitle
// and an optional trailing control. 56 high with one line, 72 with two.
// A tile that can be tapped is also reached with Tab and pressed with Return
// or Space.
class ListTile : public QWidget {
    Q_OBJECT
public:
    explicit ListTile(const QString& title, const QString& subtitle = QString(), QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;
    void setLeadingIcon(const QIcon& icon);
    // The tile takes `trailing`, replacing the previous one.
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return _trailing; }
    // Whether a tap on the tile sends clicked() (on by default).
    void setTappable(bool tappable);

    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QHBoxLayout* _layout;
    QIcon _icon;
    QLabel* _title;
    QLabel* _subtitle;
    QWidget* _trailing = nullptr;
    bool _tappable = true;
    bool _pressed = false;
};

} // namespace orbvane
