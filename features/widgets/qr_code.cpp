/*
 * Encodes bytes with libqrencode and copies the result into a square grid of cells, throwing
 * QrEncodeError on empty input or failure.
 */
#include "features/widgets/qr_code.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orbvane {

QrCode QrCode::encode(const QByteArray& payload)
{
    if (payload.isEmpty()) {
        throw QrEncodeError("QR code: nothing to encode");
    }
    errno = 0;
    // Version 0 lets the library choose the smallest symbol that fits. The pointer frees the
    // result even if a later allocation throws.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(payload.size()), reinterpret_cast<const unsigned char*>(payload.constData()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) {
        // Copied first, since building the message may change errno.
        const int error = errno;
        throw QrEncodeError(error == ERANGE ? "QR code: the text is too long for a QR code (" +
                                                  std::to_string(payload.size()) + " bytes)"
                                            : std::string("QR code: encoding failed: ") + std::strerror(error));
    }
    const int size = code->width;
    // Stored row by row, as isDark reads it: with 21 cells per side, x 2, y 1 is index 23.
    std::vector<bool> modules(static_cast<size_t>(size) * static_cast<size_t>(size));
    for (size_t i = 0; i < modules.size(); ++i) {
        // The lowest bit of each byte marks a dark module.
        modules[i] = (code->data[i] & 1) != 0;
    }
    return QrCode(size, std::move(modules));
}

} // namespace orbvane
