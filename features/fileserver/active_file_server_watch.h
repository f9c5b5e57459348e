#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace orbvane {

class ActiveSlotIdNotifier;
class CoreServices;
class FileServerController;
struct FileServerState;

// The active slot's file server as the panels follow it: changed() after
// every state change of the active slot's controller and after a switch of
// the active slot (the panels then read the new slot's controller).
class ActiveFileServerWatch : public QObject {
    Q_OBJECT
public:
    ActiveFileServerWatch(CoreServices& core, ActiveSlotIdNotifier& activeSlotId, QObject* parent = nullptr);

    FileServerController& controller() const;
    const FileServerState& state() const;
    // The active slot's id, which is its account client id.
    QString slotId() const;

signals:
    void changed();

private:
    void bind();

    CoreServices& _core;
    ActiveSlotIdNotifier& _activeSlotId;
    QPointer<FileServerController> _bound;
    QMetaObject::Connection _connection;
};

} // namespace orbvane
