#include "theme/green_background.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace orbvane {
namespace {

struct Look {
    QRgb gradientFrom;
    QRgb gradientTo;
    QRgb lines;
};

constexpr Look lightLook{0xFFD3F0E1, 0xFFE6EFE9, 0x1E16C784};
constexpr Look darkLook{0x3316C784, 0xFF07100B, 0x1216C784};

} // namespace

GreenBackground::GreenBackground(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("greenBackground"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void GreenBackground::setContent(QWidget* content)
{
    if (content == _content) {
        return;
    }
    delete _content;
    _content = content;
    if (_content != nullptr) {
        layout()->addWidget(_content);
    }
}

void GreenBackground::paintEvent(QPaintEvent*)
{
    const Look& look = ThemeScope::of(this).isDark() ? darkLook : lightLook;
    QPainter painter(this);
    // The dark gradient starts translucent; under it lies the bare window,
    // which is black.
    painter.fillRect(rect(), Qt::black);
    // Centred at (0, -1.1) in alignment units (the top edge is -1), with a
    // radius of 1.3 shortest sides.
    const QPointF centre(width() / 2.0, height() / 2.0 * (1 - 1.1));
    QRadialGradient gradient(centre, 1.3 * std::min(width(), height()));
    gradient.setColorAt(0, QColor::fromRgba(look.gradientFrom));
    gradient.setColorAt(0.6, QColor::fromRgba(look.gradientTo));
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(rect(), gradient);
    GreenLinesPainter(QColor::fromRgba(look.lines)).paint(painter, size());
}

} // namespace orbvane
