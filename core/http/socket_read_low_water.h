#pragma once

#include <QTimer>

class QTcpSocket;

namespace orbvane {

// A socket's receive low-water mark (SO_RCVLOWAT), for a long body of known
// length coming in. Woken for every segment, the loop reads such a body a
// few dozen kilobytes at a time, and each wake-up costs about as much as the
// bytes it brings (on the same machine, the sender's time too, and it then
// sends smaller segments). With the mark the socket wakes the loop once
// `cap` bytes wait in the kernel, or once the rest of the body does if that
// is less. A sender that slows down is read again after kGuardMs.
class SocketReadLowWater {
public:
    static constexpr int kGuardMs = 50;

    explicit SocketReadLowWater(QTcpSocket& socket);
    SocketReadLowWater(const SocketReadLowWater&) = delete;
    SocketReadLowWater& operator=(const SocketReadLowWater&) = delete;

    // STILL_TO_COME bytes of the body are not in the socket yet; 0 or less
    // when nothing more is known to come, which wakes the loop for any byte.
    void expect(qint64 stillToCome, qint64 cap);
    // Any byte wakes the loop again, as for a new exchange.
    void reset();

private:
    void set(int bytes);

    QTcpSocket& _socket;
    int _bytes = 1;
    QTimer _guard;
};

} // namespace orbvane
