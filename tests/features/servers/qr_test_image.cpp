/*
 * Draws a payload's QR code in memory, one filled square for each dark module on white, so
 * decoding can be tested without picture files.
 */
#include "tests/features/servers/qr_test_image.h"

#include "features/widgets/qr_code.h"

#include <QPainter>

namespace orbvane::test {

QImage qrTestImage(const QByteArray& payload)
{
    const QrCode code = QrCode::encode(payload);
    constexpr int kModule = 6;
    // Four light modules on each side make 8: a 21-module code gives (21 + 8) * 6 = 174 pixels.
    const int side = (code.size() + 8) * kModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            if (code.isDark(x, y))
                painter.fillRect((x + 4) * kModule, (y + 4) * kModule, kModule, kModule, Qt::black);
        }
    }
    return image;
}

} // namespace orbvane::test
