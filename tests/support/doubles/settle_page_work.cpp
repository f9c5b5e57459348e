#include "tests/support/doubles/settle_page_work.h"

#include "features/screens/page_work.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QWidget>

#include <algorithm>

namespace orbvane::test {

bool pageWorkPending()
{
    const QWidgetList widgets = QApplication::allWidgets();
    return std::any_of(widgets.cbegin(), widgets.cend(), [](QWidget* widget) {
        const auto* work = dynamic_cast<const PageWork*>(widget);
        return work && widget->isVisible() && work->pageWorkPending();
    });
}

bool settlePageWork(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (pageWorkPending()) {
        if (deadline.hasExpired())
            return false;
        // Sleeps only until the next event (a worker's result, a timer).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents,
                                        int(std::min<qint64>(deadline.remainingTime(), 50)));
    }
    // What the finished work changed gets laid out and painted.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return true;
}

} // namespace orbvane::test
