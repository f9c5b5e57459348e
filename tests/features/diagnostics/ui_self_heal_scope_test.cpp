// The self-heal scope: a raise of the UI generation replaces the whole
// child tree, view-local state included, while what lives outside it stays.
#include "core/diagnostics/error_reporter.h"
#include "core/diagnostics/ui_generation_notifier.h"
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "features/diagnostics/failed_view_placeholder.h"
#include "features/diagnostics/ui_self_heal_scope.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Counts the builds and follows the old widget to show that a heal makes a new child and destroys
// the old one, instead of resetting it in place.
TEST(UiSelfHealScope, GenerationChangeRebuildsTheChildTree)
{
    ManualClock clock;
    ManualTimerSource timers(clock);
    ErrorReporter reporter(clock, timers);
    bool locked = true; // held outside the tree, as the lock controller is
    int builds = 0;
    UiSelfHealScope scope(reporter.uiGeneration(), [&] {
        ++builds;
        auto* field = new QLineEdit;
        field->setPlaceholderText(locked ? "locked" : "open");
        return field;
    });
    scope.resize(300, 100);
    scope.show();
    auto* first = qobject_cast<QLineEdit*>(scope.child());
    ASSERT_TRUE(first);
    first->setText("typed before the heal");
    // A QPointer turns null when its widget is destroyed, so the end of the old tree can be
    // checked without touching freed memory.
    QPointer<QWidget> old = first;

    reporter.scheduleSelfHeal();
    // The heal runs from a timer, so nothing is rebuilt until the clock is moved.
    timers.advance(200);
    // Widgets released with deleteLater die only when this event is delivered, and no event loop
    // runs here to do it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // One build on construction and one for the heal.
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(old.isNull()) << "the old tree is gone";
    auto* second = qobject_cast<QLineEdit*>(scope.child());
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->text().isEmpty()) << "view-local state starts afresh";
    EXPECT_EQ(second->placeholderText(), "locked") << "the lock state survives";
    EXPECT_EQ(second->parentWidget(), &scope);
    // Qt leaves a child added to an already visible parent hidden until it is shown, so a rebuild
    // that forgets this would leave a blank scope.
    EXPECT_TRUE(second->isVisible());
}

TEST(FailedViewPlaceholder, FailingBuildIsRecordedAndHealed)
{
    ManualClock clock;
    ManualTimerSource timers(clock);
    ErrorReporter reporter(clock, timers);
    test::TempDir dir;
    // Set before the scope exists, because the first build already fails while the scope is being
    // constructed.
    ASSERT_TRUE(reporter.setLogFolder(dir.path()));
    int attempts = 0;
    auto page = [&]() -> QWidget* {
        // Throws on the first attempt only, so the rebuild can succeed.
        if (++attempts == 1)
            throw std::runtime_error("layout exploded");
        return new QLineEdit;
    };
    UiSelfHealScope scope(reporter.uiGeneration(),
                          [&] { return FailedViewPlaceholder::buildOr(reporter, page, "HomeScreen.build"); });
    EXPECT_EQ(scope.child()->size(), QSize(0, 0));
    // Waits for the reporter to finish its work before the log file is read.
    test::runTask(reporter.idle());
    EXPECT_TRUE(dir.read("ui-errors.log").contains(" · QT · macos\nlayout exploded\nгде: HomeScreen.build\n"));

    // The test schedules no heal itself: the recorded failure has already done so.
    timers.advance(200);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(scope.child())) << "the heal built the page again";
    // One failure raises the generation once, from 0 to 1, and the good build does not raise it
    // again.
    EXPECT_EQ(reporter.uiGeneration().state(), 1);
}

} // namespace
} // namespace orbvane
