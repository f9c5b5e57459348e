#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;

namespace orbvane {

// A banner inside a page: a notice that stays until it is dealt with (the
// VPN needs a permission, an update is ready). An icon, the text, and up to
// two text actions at the trailing end under it, on the secondary
// container colour with corners of radius 12.
class AppBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxActions = 2;

    AppBanner(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    // Adds an action button that runs `action` when pressed; none past the
    // second (returns null then).
    QAbstractButton* addAction(const QString& label, std::function<void()> action);
    QList<QAbstractButton*> actions() const { return _actions; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTextColor();
    void placeContent();

    QIcon _icon;
    QLabel* _text;
    QHBoxLayout* _buttons;
    QList<QAbstractButton*> _actions;
};

} // namespace orbvane
