#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace orbvane {

class AppContainer;
class FileServerController;
struct FileServerState;

// The active slot's file server as the panels follow it: changed() after
// every state change of the active slot's controller and after a switch of
// the active slot (the panels then read the new slot's controller).
class ActiveFileServerWatch : public QObject {
    Q_OBJECT
public:
    explicit ActiveFileServerWatch(AppContainer& container, QObject* parent = nullptr);

    FileServerController& controller() const;
    const FileServerState& state() const;
    // The active slot's id, which is its account client id.
    QString slotId() const;

signals:
    void changed();

private:
    void bind();

    AppContainer& _container;
    QPointer<FileServerController> _bound;
    QMetaObject::Connection _connection;
};

} // namespace orbvane
