#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

// Reads the QR codes in a picture (ZXing, QR format only). Safe to call on
// any thread. The texts are only data: nothing reads, opens or runs them.
class QrCodeReader {
public:
    // The text of each QR code found, in ZXing's order; none for a code
    // whose text could not be read. Empty for a picture without one.
    static QList<std::optional<QString>> read(const QImage& image);
};

} // namespace orbvane
