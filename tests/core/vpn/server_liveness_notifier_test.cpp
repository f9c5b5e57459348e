#include "core/vpn/server_liveness_notifier.h"
#include "tests/core/storage/routing_fixture.h"

#include <QSignalSpy>

using namespace orbvane;
using orbvane::test::runTask;

class ServerLiveness : public orbvane::test::RoutingFixture {};

TEST_F(ServerLiveness, MarksPublishTheFreshDeadSet)
{
    runTask(routing().setServerDead("early", true));
    ServerLivenessNotifier notifier(routing());
    EXPECT_EQ(notifier.state(), QStringList{"early"});

    QSignalSpy spy(&notifier, &ServerLivenessNotifier::changed);
    runTask(notifier.mark("", true));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(notifier.state(), QStringList{"early"});

    runTask(notifier.mark("a", true));
    EXPECT_EQ(notifier.state(), (QStringList{"early", "a"}));
    runTask(notifier.mark("a", false));
    EXPECT_EQ(notifier.state(), QStringList{"early"});
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ServerLiveness, ExpiredMarksLeaveOnlyAtTheNextMark)
{
    ServerLivenessNotifier notifier(routing());
    runTask(notifier.mark("a", true));
    clock.advance(1'800'001);
    EXPECT_EQ(notifier.state(), QStringList{"a"}); // published set waits for a change
    runTask(notifier.mark("b", true));
    EXPECT_EQ(notifier.state(), QStringList{"b"});
}
