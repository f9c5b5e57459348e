#include "core/util/late_delete.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Handed-over objects wait until the loop deletes them, or until the
// application ends them as it goes; objects of another thread, or with a
// parent that owns them, keep their plain deleteLater().
TEST(LateDeleteTest, ObjectsGoWithTheLoopOrBeforeTheApplication)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(objectsLeftForExit(), 0);

    QPointer<QObject> byLoop = new QObject;
    deleteLaterBeforeExit(byLoop);
    QPointer<QObject> byExit = new QObject;
    deleteLaterBeforeExit(byExit);
    EXPECT_EQ(objectsLeftForExit(), 2);

    QCoreApplication::sendPostedEvents(byLoop, QEvent::DeferredDelete);
    EXPECT_TRUE(byLoop.isNull());
    EXPECT_EQ(objectsLeftForExit(), 1);

    deleteObjectsLeftForExit();
    EXPECT_TRUE(byExit.isNull()) << "the application's end deletes what the loop never reached";
    EXPECT_EQ(objectsLeftForExit(), 0);
    // A later hand-over works again after the room went.
    QPointer<QObject> again = new QObject;
    deleteLaterBeforeExit(again);
    EXPECT_EQ(objectsLeftForExit(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(again.isNull());

    QObject owner;
    QPointer<QObject> owned = new QObject(&owner);
    deleteLaterBeforeExit(owned);
    EXPECT_EQ(owned->parent(), &owner) << "an owned object keeps its owner";
    QThread worker;
    QPointer<QObject> elsewhere = new QObject;
    elsewhere->moveToThread(&worker);
    deleteLaterBeforeExit(elsewhere);
    EXPECT_EQ(objectsLeftForExit(), 0);
    worker.start();
    worker.quit();
    worker.wait();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace orbvane
