/*
 * Runs an event loop until a signal or stop() ends it, and can hand standard input to callbacks
 * line by line. A stop sets a flag as well as quitting the loop, so one that comes before run()
 * still counts.
 */
#include "tools/devtool/until_stopped.h"

#include <QSocketNotifier>

#include <unistd.h>

namespace orbvane::devtool {

UntilStopped::UntilStopped() : _signals([this](int) { stop(); }) {}

UntilStopped::~UntilStopped() = default;

void UntilStopped::run()
{
    if (!_stopped)
        _loop.exec();
}

void UntilStopped::stop()
{
    _stopped = true;
    _loop.quit();
}

void UntilStopped::readInputLines(std::function<void(const QString&)> onLine, std::function<void()> onEnd)
{
    _onLine = std::move(onLine);
    _onEnd = std::move(onEnd);
    _input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(_input.get(), &QSocketNotifier::activated, &_loop, [this] { readInput(); });
}

void UntilStopped::readInput()
{
    char chunk[4096];
    const auto got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
        // At the end of input the descriptor stays readable, so the notifier would otherwise fire
        // without end.
        _input->setEnabled(false);
        _onEnd();
        return;
    }
    _buffered.append(chunk, got);
    qsizetype end;
    // One read may hold several lines or part of one: "ab\ncd" hands over "ab" and keeps "cd" for
    // the next read.
    while ((end = _buffered.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(_buffered.left(end));
        _buffered.remove(0, end + 1);
        _onLine(line);
    }
}

} // namespace orbvane::devtool
