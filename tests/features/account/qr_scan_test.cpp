// Scanning a QR code: with no camera scanner in the build the user is told
// so; with one, its text comes back unless the page was left.
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "features/account/qr_scan.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/kit_stage.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Member order matters: the timers refer to the clock, and the snack bar to the stage's page and
// the timers, so each is built after what it uses and destroyed before it.
class QrScanTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualTimerSource timers{clock};
    test::KitStage stage;
    SnackBarHost snacks{stage.page(), timers};
    const AppLocalizations english = lookupAppLocalizations(LocaleTag::parse(u"en"));
};

// An empty function stands for a build without a scanner; it must lead to the message and not to a
// call.
TEST_F(QrScanTest, WithoutAScannerSaysThereIsNoCamera)
{
    EXPECT_EQ(runTask(QrScan::scanQr(&stage.page(), {}, &snacks, english)), std::nullopt);
    EXPECT_EQ(snacks.currentMessage(), "No camera found");
}

TEST_F(QrScanTest, ScannerTextComesBack)
{
    struct Case {
        std::optional<QString> read;
        std::optional<QString> expected;
    };
    // An empty string counts as nothing read, just like no value, so callers never get an empty
    // text.
    for (const Case& c : {
             Case{QStringLiteral("orbvane://login?u=anna"), QStringLiteral("orbvane://login?u=anna")},
             Case{QString(), std::nullopt},
             Case{std::nullopt, std::nullopt},
         }) {
        // Cleared for each case, so that a pointer left by the previous one cannot satisfy the
        // check.
        QWidget* asked = nullptr;
        // A coroutine lambda reaches its captures through the closure object, so the closure is a
        // named local that outlives the task run below.
        const auto scanner = [&](QWidget* context) -> QCoro::Task<std::optional<QString>> {
            asked = context;
            co_return c.read;
        };
        EXPECT_EQ(runTask(QrScan::scanQr(&stage.page(), scanner, &snacks, english)), c.expected);
        EXPECT_EQ(asked, &stage.page());
    }
    // Reading nothing is no error: none of the three cases shows a message.
    EXPECT_TRUE(snacks.currentMessage().isEmpty());
}

} // namespace
} // namespace orbvane
