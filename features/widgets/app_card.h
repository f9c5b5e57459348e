#pragma once

#include <QFrame>

namespace orbvane {

// A card: a raised surface with corners of radius 12 that groups related
// content. Lay its content out in it as in any widget; the margins are 16.
class AppCard : public QFrame {
    Q_OBJECT
public:
    explicit AppCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orbvane
