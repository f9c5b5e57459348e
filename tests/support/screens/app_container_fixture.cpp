#include "tests/support/screens/app_container_fixture.h"

#include "tests/support/doubles/settle_page_work.h"

#include <QCoreApplication>
#include <QEvent>

namespace orbvane::test {

AppContainerFixture::AppContainerFixture(qint64 nowMs, std::optional<BillingApiOptions> billing)
    : core(nowMs, std::move(billing))
{
    _container = std::make_unique<AppContainer>(core.services(), messenger.appEnd(), reporter, timers);
    auto platform = std::make_unique<RecordingPlatform>();
    _platform = platform.get();
    _container->setPlatform(std::move(platform));
    _container->setRunsForegroundSession(false);
}

AppContainerFixture::~AppContainerFixture()
{
    _container.reset();
    // Work a page started may still be writing settings one after another
    // (a root taken, then its settings stored): let every step land before
    // the services go, so none resumes into them afterwards.
    for (int round = 0; round < 10; ++round) {
        settle();
        core.flush();
    }
}

void settle()
{
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Generous for a loaded machine; a page's own work (a listing, a
    // rendered document) ends well before.
    test::settlePageWork(std::chrono::seconds(30));
}

} // namespace orbvane::test
