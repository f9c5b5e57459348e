#include "tests/support/screens/app_container_fixture.h"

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
    settle();
    core.flush();
}

void settle()
{
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace orbvane::test
