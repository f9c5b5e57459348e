#include "core/capture/clipboard_paste_queue.h"

#include <QCoroSignal>

namespace orbvane {

QCoro::Task<int> ClipboardPasteQueue::run(Action action)
{
    const quint64 ticket = _next++;
    while (_serving != ticket)
        co_await qCoro(this, &ClipboardPasteQueue::advanced);
    int result = 0;
    try {
        QCoro::Task<int> running = action();
        result = co_await running;
    } catch (...) {
        finish();
        throw;
    }
    finish();
    co_return result;
}

void ClipboardPasteQueue::finish()
{
    ++_serving;
    // The next paste starts from the loop, after this one's caller has its
    // answer.
    QMetaObject::invokeMethod(this, &ClipboardPasteQueue::advanced, Qt::QueuedConnection);
}

} // namespace orbvane
