#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

namespace orbvane {

// The payload does not fit a QR code (or the encoder failed).
class QrEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A QR code's modules: a square of dark and light cells, encoded by
// libqrencode in byte mode with medium error correction.
class QrCode {
public:
    // Throws QrEncodeError when `payload` cannot be encoded.
    static QrCode encode(const QByteArray& payload);

    // Cells per side.
    int size() const { return _size; }
    bool isDark(int x, int y) const { return _modules[static_cast<size_t>(y * _size + x)]; }

private:
    QrCode(int size, std::vector<bool> modules) : _size(size), _modules(std::move(modules)) {}

    int _size;
    std::vector<bool> _modules;
};

} // namespace orbvane
