#pragma once

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace orbvane {

// The body of a dialog: a raised surface with corners of radius 28, the
// title, the content, and a row of buttons at the trailing end.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    explicit DialogCard(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    // The content goes here, under the title.
    QBoxLayout* contentLayout() const { return _content; }
    // Adds a button after the others in the row at the bottom.
    void addButton(QWidget* button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void alignTitle();

    QLabel* _title;
    QBoxLayout* _content;
    QHBoxLayout* _buttons;
};

} // namespace orbvane
