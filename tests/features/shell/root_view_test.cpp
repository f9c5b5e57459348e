#include "channel/in_process_messenger.h"
#include "core/storage/routing_repository.h"
#include "features/providers/app_container.h"
#include "features/shell/root_view.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

using namespace orbvane;
using orbvane::test::runTask;

// The window's language sets the direction of every view: Arabic right to
// left, the others left to right.
TEST(RootView, LaysTheWindowOutInTheDirectionOfItsLanguage)
{
    struct Case {
        const char* saved;
        Qt::LayoutDirection direction;
    };
    for (const Case& c : {Case{"ar", Qt::RightToLeft}, Case{"de", Qt::LeftToRight}, Case{"ar", Qt::RightToLeft},
                          Case{"ru", Qt::LeftToRight}}) {
        SCOPED_TRACE(c.saved);
        orbvane::test::CoreServicesFixture fixture;
        runTask(fixture.services().routing().setAppLocale(QString::fromUtf8(c.saved)));
        InProcessMessenger messenger;
        AppContainer container(fixture.services(), messenger.appEnd());
        RootView view(container);
        EXPECT_EQ(QApplication::layoutDirection(), c.direction);
        EXPECT_EQ(view.layoutDirection(), c.direction);
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("appTitle"))->layoutDirection(), c.direction);
        fixture.flush();
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
}
