#pragma once

#include "features/myserver/my_server_rules.h"

#include <QWidget>

namespace orbvane {

// A server's status: a small filled circle and one line of text, both in
// the colour of a status role from the theme.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void setStatus(const QString& text, StatusRole role);
    QString text() const { return _text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString _text;
    StatusRole _role = StatusRole::muted;
};

} // namespace orbvane
