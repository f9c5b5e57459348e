/*
 * Converts a picture to 8-bit grey and hands its pixels to ZXing, which returns one entry for each
 * QR code it finds.
 */
#include "features/servers/qr_code_reader.h"

// Texts as UTF-8 (std::string), the form ZXing moves to.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace orbvane {

QList<std::optional<QString>> QrCodeReader::read(const QImage& image)
{
    QList<std::optional<QString>> texts;
    if (image.isNull())
        return texts;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into grey, so grey must outlive it. The stride is passed because QImage
    // pads rows to 4 bytes: 10 pixels take 12.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid()) {
            texts.append(std::nullopt);
            continue;
        }
        const std::string utf8 = result.text();
        texts.append(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }
    return texts;
}

} // namespace orbvane
