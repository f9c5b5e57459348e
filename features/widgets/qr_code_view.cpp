#include "features/widgets/qr_code_view.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

namespace orbvane {
namespace {

// White around the code: the box's padding.
constexpr int quietZone = 12;

} // namespace

QrCodeView::QrCodeView(const QByteArray& payload, int side, QWidget* parent) : QWidget(parent), _side(side)
{
    setObjectName(QStringLiteral("qrCode"));
    try {
        _code = QrCode::encode(payload);
    } catch (const QrEncodeError& error) {
        _error = QString::fromStdString(error.what());
    }
    setFixedSize(sizeHint());
}

QSize QrCodeView::sizeHint() const
{
    return {_side + 2 * quietZone, _side + 2 * quietZone};
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(box, Qt::white);
    if (!_code) {
        painter.setPen(ThemeScope::of(this).colors().error);
        painter.setFont(ThemeScope::of(this).font(TextRole::BodyMedium));
        painter.drawText(rect().adjusted(quietZone, quietZone, -quietZone, -quietZone),
                         Qt::AlignCenter | Qt::TextWordWrap, _error);
        return;
    }
    // Every module is a whole number of pixels, so the code stays crisp;
    // what is left of the side is split around it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int cells = _code->size();
    const int cell = std::max(1, _side / cells);
    const int offset = quietZone + (_side - cell * cells) / 2;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            if (_code->isDark(x, y)) {
                painter.fillRect(offset + x * cell, offset + y * cell, cell, cell, Qt::black);
            }
        }
    }
}

} // namespace orbvane
