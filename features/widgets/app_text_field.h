#pragma once

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;

namespace orbvane {

class AppIconButton;

// An outlined text field: the label above the box, the hint inside it while
// it is empty, and an error line under it that turns the label and the
// outline the error colour. A single-line field sends submitted() on
// Return; a multi-line one takes Return as a new line. A field for a secret
// can hide its text behind dots, with an eye button at the trailing end
// that shows and hides it; hidden text shows one "•" per character. The
// label is the field's accessible name.
class AppTextField : public QWidget {
    Q_OBJECT
public:
    enum class Lines { Single, Multi };

    explicit AppTextField(const QString& label, Lines lines = Lines::Single, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString label() const { return _label; }
    void setLabel(const QString& label);
    // The greyed text inside the empty field.
    void setHint(const QString& hint);
    QString hint() const;
    // An empty text clears the error.
    void setErrorText(const QString& error);
    QString errorText() const { return _error; }
    bool hasError() const { return !_error.isEmpty(); }
    // A line of help under the box (wrapping as needed); an error takes
    // its place while there is one. Read with the field as its description.
    void setSupportingText(const QString& text);
    QString supportingText() const { return _supporting; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    bool isMultiLine() const { return _multi != nullptr; }
    // Holds a multi-line field at LINES lines of text; longer text scrolls
    // inside the box. Unset, the field shows at least four lines and grows
    // with its layout. A single-line field ignores it.
    void setVisibleLines(int lines);
    std::optional<int> visibleLines() const { return _visibleLines; }

    // Makes a single-line field a secret one: the text is hidden, and a
    // button named `showLabel` shows it (then named `hideLabel`, it hides
    // it again).
    void setObscurable(const QString& showLabel, const QString& hideLabel);
    bool isObscured() const { return _obscured; }
    void setObscured(bool obscured);

    // The editor that takes the keyboard: the line edit or the text edit.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return _single; }
    QPlainTextEdit* textEdit() const { return _multi; }
    // The eye button of a secret field, none for other fields.
    AppIconButton* visibilityButton() const { return _visibility; }
    // Puts BUTTON (an arrow that submits, ...) at the trailing end of a
    // single-line field's box; the field takes it.
    void addTrailingButton(AppIconButton* button);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);
    // Return in a single-line field.
    void submitted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeLines();
    void placeMultiLines();
    void followTextDirection();
    void updateVisibilityButton();
    QRect boxRect() const;
    int labelHeight() const;
    // The error, else the supporting text.
    QString lineBelow() const;
    QRect lineBelowArea(int fieldWidth) const;
    int belowHeight() const;

    QString _label;
    QString _error;
    QString _supporting;
    QString _showLabel;
    QString _hideLabel;
    bool _obscured = false;
    QHBoxLayout* _row;
    QLineEdit* _single = nullptr;
    QPlainTextEdit* _multi = nullptr;
    AppIconButton* _visibility = nullptr;
    int _trailingButtons = 0;
    std::optional<int> _visibleLines;
};

} // namespace orbvane
