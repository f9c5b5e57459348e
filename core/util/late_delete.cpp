#include "core/util/late_delete.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <utility>

namespace orbvane {
namespace {

// The parent of the objects waiting; made on first use with the post
// routine that ends them (after that routine ran, the next use makes both
// again).
QObject*& waitingRoom()
{
    static QObject* room = nullptr;
    return room;
}

} // namespace

void deleteLaterBeforeExit(QObject* object)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && object->thread() == app->thread() && QThread::currentThread() == app->thread() && !object->parent()) {
        QObject*& room = waitingRoom();
        if (!room) {
            room = new QObject;
            qAddPostRoutine(deleteObjectsLeftForExit);
        }
        object->setParent(room);
    }
    object->deleteLater();
}

void deleteObjectsLeftForExit()
{
    // The room goes too: a post routine runs once.
    delete std::exchange(waitingRoom(), nullptr);
}

int objectsLeftForExit()
{
    const QObject* room = waitingRoom();
    return room ? static_cast<int>(room->children().size()) : 0;
}

} // namespace orbvane
