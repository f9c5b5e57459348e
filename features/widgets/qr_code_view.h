#pragma once

#include "features/widgets/qr_code.h"

#include <QWidget>

#include <optional>

namespace orbvane {

// Shows a QR code, dark modules on a white box with rounded corners and a
// quiet zone, on either theme: scanners read dark on light. A payload that
// does not fit shows the reason instead.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    // `side` is the code's edge in logical pixels, quiet zone excluded.
    explicit QrCodeView(const QByteArray& payload, int side = 220, QWidget* parent = nullptr);

    // The code, or none when the payload could not be encoded.
    const std::optional<QrCode>& code() const { return _code; }
    QString error() const { return _error; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QrCode> _code;
    QString _error;
    int _side;
};

} // namespace orbvane
