#pragma once

#include <QWidget>

namespace orbvane {

// The data-collection notice's picture: a shield with a tick, in the
// theme's primary colours.
class NoticeIllustration : public QWidget {
    Q_OBJECT
public:
    explicit NoticeIllustration(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {120, 132}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orbvane
