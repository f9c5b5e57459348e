#pragma once

class QObject;

namespace orbvane {

// deleteLater() for an object that must not outlive the application: the
// event loop deletes it as usual, and one the loop never reached again (the
// process is ending) goes as the application begins its own destruction,
// while Qt is still whole. An object with a thread of its own (a network
// manager's HTTP thread) left for the exit handlers would otherwise run on
// into static destruction. Only objects of the application's thread, handed
// over on that thread, are tracked; others get a plain deleteLater().
void deleteLaterBeforeExit(QObject* object);

// Deletes at once every object still waiting. The application calls this
// as it ends; tests call it to stand for that.
void deleteObjectsLeftForExit();

// How many handed-over objects the loop has not yet deleted.
int objectsLeftForExit();

} // namespace orbvane
