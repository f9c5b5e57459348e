/*
 * Covers the data collection notice from its stored mark to its link. The model takes its first
 * state from the repository: without the mark the notice is shown, and acknowledging stores the
 * mark and hides it. The gate is the widget around it, and its link leaves through the platform,
 * where the fixture records the call.
 */
#include "core/storage/routing_repository.h"
#include "features/data_notice/data_collection_gate.h"
#include "features/data_notice/data_collection_notice_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbvane;

TEST(DataCollectionNoticeModel, AcknowledgingStoresTheMarkThenHidesTheNotice)
{
    test::AppContainerFixture app;
    RoutingRepository& routing = app.services().routing();
    DataCollectionNoticeModel model(routing, app.platform());
    EXPECT_TRUE(model.state().shown);
    QSignalSpy changed(&model, &NotifierBase::changed);
    test::runTask(model.acknowledge());
    EXPECT_FALSE(model.state().shown);
    EXPECT_TRUE(routing.getDataNoticeSeen());
    // Storing and hiding reach the listeners as a single change.
    EXPECT_EQ(changed.count(), 1);
    // Once more changes nothing.
    test::runTask(model.acknowledge());
    EXPECT_EQ(changed.count(), 1);
    // A later start reads the mark.
    EXPECT_FALSE(DataCollectionNoticeModel(routing, app.platform()).state().shown);
}

TEST(DataCollectionNoticeModel, MoreOpensThePageThroughThePlatform)
{
    test::AppContainerFixture app;
    DataCollectionGate gate(app.services().routing(), app.platform(), lookupAppLocalizations(LocaleTag::parse(u"en")));
    gate.resize(800, 600);
    gate.show();
    // Found by object name, so the test does not depend on the button's text.
    auto* more = gate.findChild<QWidget*>(QStringLiteral("dataNoticeMore"));
    ASSERT_TRUE(more);
    QTest::mouseClick(more, Qt::LeftButton);
    const auto opened = app.platform().callsOf(QStringLiteral("openUrl"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0][0].toUrl().toString().endsWith("/app-data-collection"))
        << opened[0][0].toUrl().toString().toStdString();
    // Reading more is not consent: the notice stays until it is acknowledged.
    EXPECT_TRUE(gate.noticeShown());
}
