/*
 * Feeds one listener the tunnel's state from two sources: the runner's status events and a single
 * status read made when listening starts. Both run as detached tasks that share a Flags block with
 * the stream, which is how a late answer learns that an event came first or that the stream was
 * cancelled. Everything ends in the state() signal, and failures end in the debug log.
 */
#include "core/vpn/vpn_status_stream.h"

#include "core/diagnostics/error_reporter.h"
#include "core/util/log_categories.h"
#include "core/vpn/vpn_platform_channel.h"

namespace orbvane {

// Shared with the callbacks and tasks still in flight, which may outlive
// the stream.
struct VpnStatusStream::Flags {
    // Set by the first event and checked when the read returns. If an event has said connected, a
    // late answer of connecting would take the listener back to an older state.
    bool eventSeen = false;
    // Never reset, so a cancelled stream cannot be started again.
    bool cancelled = false;
};

namespace {

// Awaits a detached task and logs its failure instead of passing it on. The label is held as a
// bare pointer across the await, so it must be a string literal or live as long.
QCoro::Task<void> settleQuietly(QCoro::Task<void> task, const char* what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        // Without a producer on the runner's side the stream stays quiet.
        qCDebug(lcVpn, "status %s: %s", what, e.what());
    }
}

} // namespace

// Static, with everything it needs passed by value, because the stream may be destroyed while the
// read is awaited. A failed read leaves the answer empty and nothing is emitted.
QCoro::Task<void> VpnStatusStream::deliverFirstStatus(QCoro::Task<VpnState> asked, std::shared_ptr<Flags> flags,
                                                      QPointer<VpnStatusStream> stream)
{
    std::optional<VpnState> answer;
    try {
        answer = co_await std::move(asked);
    } catch (const std::exception& e) {
        qCDebug(lcVpn, "status read: %s", e.what());
    }
    // Checked after the await, since an event, a cancel or the stream's destruction may have
    // happened meanwhile.
    if (answer && !flags->eventSeen && !flags->cancelled && stream)
        emit stream->state(*answer);
}

VpnStatusStream::VpnStatusStream(ChannelMessenger& messenger, VpnPlatformChannel& channel, QObject* parent)
    : QObject(parent), _channel(channel), _events(QString::fromLatin1(VpnPlatformChannel::kStatusChannel), messenger),
      _flags(std::make_shared<Flags>())
{
}

VpnStatusStream::~VpnStatusStream()
{
    cancel();
}

void VpnStatusStream::listen()
{
    if (_listening || _flags->cancelled)
        return;
    _listening = true;
    const std::shared_ptr<Flags> flags = _flags;
    const QPointer<VpnStatusStream> self(this);
    // Captures the flags and a guarded pointer rather than this, so an event that arrives after
    // the stream is gone finds a null pointer and returns.
    auto onEvent = [flags, self](const QVariant& word) {
        if (flags->cancelled || !self)
            return;
        // Set before the signal goes out, so the pending read is already outdated while slots run.
        flags->eventSeen = true;
        emit self->state(vpnStateFromWord(word));
    };
    auto ignoreError = [](const PlatformException& error) {
        qCDebug(lcVpn, "status event error ignored: %s", error.what());
    };
    // Subscribing comes before the read, so a change that happens while the read is under way can
    // still arrive as an event and win over the answer.
    ErrorReporter::runDetached(settleQuietly(_events.listen(onEvent, ignoreError), "subscription"));
    ErrorReporter::runDetached(deliverFirstStatus(_channel.getStatus(), flags, self));
}

void VpnStatusStream::cancel()
{
    if (_flags->cancelled)
        return;
    // Raised before the unsubscription starts, so events that still come in while it is under way
    // are dropped.
    _flags->cancelled = true;
    // Without listen() there is no subscription to end.
    if (_listening)
        ErrorReporter::runDetached(settleQuietly(_events.cancel(), "cancel"));
}

} // namespace orbvane
