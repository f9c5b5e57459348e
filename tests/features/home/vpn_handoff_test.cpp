// The hand-over of another account's tunnel: the name asked with, the
// answers, the order of its two steps and their failures.
#include "core/util/app_error.h"
#include "core/util/wait_for_task.h"
#include "core/vpn/vpn_permission_denied.h"
#include "features/home/vpn_handoff.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Calls the hand-over with a scripted answer and two operations that note their names in one
// shared list. The list therefore shows what ran and in which order: the question, the disconnect,
// the connect. Either operation can be made to throw, which shows where the sequence stops and
// what reaches the caller.
class VpnHandoffTest : public ::testing::Test {
protected:
    // A has no label and is named by its address; B is named by its label "Work".
    QList<AccountSlot> slotList{{"A", "anna@example.org", ""}, {"B", "bob@example.org", "Work"}};
    QStringList steps;
    bool disconnectFails = false;
    bool connectFails = false;

    // Each step is noted before it may throw, so a failed step still appears in the list.
    VpnOperations operations()
    {
        return {[this]() -> QCoro::Task<void> {
                    steps << "disconnect";
                    if (disconnectFails)
                        throw AppError(QStringLiteral("helper not answering"));
                    co_return;
                },
                [this]() -> QCoro::Task<void> {
                    steps << "connect";
                    if (connectFails)
                        throw VpnPermissionDenied();
                    co_return;
                }};
    }

    HandoffQuestion answer(std::optional<bool> given)
    {
        return [this, given](QString name) -> QCoro::Task<std::optional<bool>> {
            steps << "ask " + name;
            co_return given;
        };
    }
};

TEST_F(VpnHandoffTest, AnswersOtherThanYesChangeNothing)
{
    // An optional holding false is itself true when tested as a condition, so the answer's value
    // has to be looked at. No answer at all counts as a no.
    for (const std::optional<bool> given : {std::optional<bool>(false), std::optional<bool>()}) {
        steps.clear();
        EXPECT_FALSE(waitForTask(handoffVpn(slotList, "B", answer(given), operations())));
        EXPECT_EQ(steps, QStringList{"ask Work"});
    }
}

TEST_F(VpnHandoffTest, YesDisconnectsThenConnects)
{
    EXPECT_TRUE(waitForTask(handoffVpn(slotList, "B", answer(true), operations())));
    EXPECT_EQ(steps, (QStringList{"ask Work", "disconnect", "connect"}));
}

TEST_F(VpnHandoffTest, AnOwnerNoSlotHasIsNamedByItsId)
{
    // An owner missing from the slots does not stop the hand-over; its id stands in for the name.
    EXPECT_TRUE(waitForTask(handoffVpn(slotList, "3f2a-gone", answer(true), operations())));
    EXPECT_EQ(steps.first(), "ask 3f2a-gone");
    EXPECT_EQ(handoffOwnerName(slotList, "A"), "anna@example.org");
}

TEST_F(VpnHandoffTest, AFailedDisconnectNeverStartsTheConnect)
{
    disconnectFails = true;
    EXPECT_THROW(waitForTask(handoffVpn(slotList, "B", answer(true), operations())), AppError);
    // The list ends at the disconnect: its error leaves the hand-over before the connect is
    // called.
    EXPECT_EQ(steps, (QStringList{"ask Work", "disconnect"}));
}

TEST_F(VpnHandoffTest, ConnectErrorsReachTheCaller)
{
    connectFails = true;
    // The exception keeps its own type, so a caller can tell a refused permission from other
    // errors. By then the old tunnel is already disconnected.
    EXPECT_THROW(waitForTask(handoffVpn(slotList, "B", answer(true), operations())), VpnPermissionDenied);
    EXPECT_EQ(steps, (QStringList{"ask Work", "disconnect", "connect"}));
}

} // namespace
} // namespace orbvane
