#pragma once

#include <QWidget>

class QLabel;

namespace orbvane {

class CircularProgress;

// What an application list shows in its place: a spinner above the loading
// words, or one centred line (a failure, "Nothing found"). The text is
// plain: a failure may quote what the runner said.
class AppListStateView : public QWidget {
    Q_OBJECT
public:
    explicit AppListStateView(QWidget* parent = nullptr);

    void showLoading(const QString& text);
    void showMessage(const QString& text);
    QString text() const;

private:
    CircularProgress* _spinner;
    QLabel* _text;
};

} // namespace orbvane
