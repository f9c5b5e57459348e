#pragma once

#include <QFrame>

namespace orbvane {

// A card: a raised surface with corners of radius 12 that groups related
// content. Lay its content out in it as in any widget; the margins are 16.
// A card that stands out (what runs now, a setup still to do) takes a
// container colour of the theme, and the text on it that container's text
// colour.
class AppCard : public QFrame {
    Q_OBJECT
public:
    enum class Tone { Surface, Primary, Secondary, Tertiary };

    explicit AppCard(QWidget* parent = nullptr);

    void setTone(Tone tone);
    Tone tone() const { return _tone; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTextColor();

    Tone _tone = Tone::Surface;
    bool _applying = false;
};

} // namespace orbvane
