/*
 * Carries a signal from its handler to the event loop through a socket pair. onSignal writes the
 * number as one byte into end 0; the notifier on end 1 wakes the loop, where quit reads it and
 * calls the handler. The pair is global because a signal handler receives no object.
 */
#include "runner/quit_signals.h"

#include "runner/runner_log_category.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace orbvane {
namespace {

// Written by the signal handler, read on the event loop: a handler may do
// nothing but the write.
int signalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QuitSignals(
          [](int signal) {
              qCInfo(lcRunner, "[quit] signal %d, quitting", signal);
              QCoreApplication::quit();
          },
          parent)
{
}

QuitSignals::QuitSignals(Handler handler, QObject* parent) : QObject(parent), _handler(std::move(handler))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qCWarning(lcRunner, "[quit] cannot watch quit signals; they end the process at once");
        return;
    }
    _notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitSignals::quit);
    // Installed last, so the first signal already finds the pair and its notifier in place.
    struct sigaction action {};
    action.sa_handler = &QuitSignals::onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!_notifier)
        return;
    // The default action returns before the ends are closed, so no later signal writes to a closed
    // descriptor.
    for (const int signal : kSignals)
        ::signal(signal, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void QuitSignals::onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

void QuitSignals::quit()
{
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(signalPipe[1], &byte, 1);
    _handler(int(byte));
}

} // namespace orbvane
