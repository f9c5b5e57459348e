#pragma once

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;

namespace orbvane {

// The body of a dialog: a raised surface with corners of radius 28, the
// title, the content, and a row of buttons at the trailing end (or in the
// middle). An error's card stands on the error container.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    enum class Tone { Plain, Error };

    explicit DialogCard(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    Tone tone() const { return _tone; }
    void setTone(Tone tone);
    // The buttons stand in the middle of their row, under centred content.
    void centreButtons();
    // The content goes here, under the title.
    QBoxLayout* contentLayout() const { return _content; }
    // Adds a button after the others in the row at the bottom.
    void addButton(QWidget* button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void alignTitle();

    Tone _tone = Tone::Plain;
    bool _centred = false;
    QLabel* _title;
    QBoxLayout* _content;
    QHBoxLayout* _buttons;
};

} // namespace orbvane
