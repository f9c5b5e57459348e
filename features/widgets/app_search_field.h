#pragma once

#include <QWidget>

class QLineEdit;

namespace orbvane {

class AppIconButton;

// A search box: a pill with a search icon at the leading end, the query,
// and a clear button at the trailing end while the query is not empty. The
// clear button empties the query and leaves the keyboard in the box. The
// hint is the box's accessible name unless another is set.
class AppSearchField : public QWidget {
    Q_OBJECT
public:
    // `hint` shows in the empty box; `clearLabel` names the clear button.
    AppSearchField(const QString& hint, const QString& clearLabel, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void clear();
    // Names the box for screen readers (the query's editor takes it too).
    void setAccessibleLabel(const QString& label);

    QLineEdit* lineEdit() const { return _edit; }
    AppIconButton* clearButton() const { return _clear; }

    QSize sizeHint() const override;

signals:
    void textChanged(const QString& text);
    // Return in the box.
    void submitted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeContent();

    QLineEdit* _edit;
    AppIconButton* _clear;
};

} // namespace orbvane
