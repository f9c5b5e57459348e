#pragma once

#include <QByteArray>
#include <QImage>

namespace orbvane::test {

// PAYLOAD's QR code (libqrencode, as the QR dialog draws it), 6 pixels a
// module, black on white with the four-module quiet zone.
QImage qrTestImage(const QByteArray& payload);

} // namespace orbvane::test
