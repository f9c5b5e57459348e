#pragma once

#include <QByteArray>
#include <QObject>

namespace orbvane {

// What the peer link needs of one ordered, reliable message channel (a
// WebRTC data channel, or an in-process stand-in): binary sends, the amount
// still buffered with its low-water event, and its state.
class DataChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Throws AppError when the channel cannot take the message.
    virtual void sendBinary(const QByteArray& message) = 0;
    virtual qint64 bufferedAmount() const = 0;
    virtual void setBufferedAmountLowThreshold(qint64 bytes) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

signals:
    void binaryReceived(const QByteArray& message);
    void textReceived(const QString& message);
    // The buffered amount fell to the low-water threshold or below.
    void bufferedAmountLow();
    void closed();
};

} // namespace orbvane
