#include "core/routing/my_server_ids_notifier.h"

namespace orbvane {

MyServerIdsNotifier::MyServerIdsNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent)
    : SelfServerStateNotifier(preferences, keychain, parent), _state(repository().myServerIds())
{
}

void MyServerIdsNotifier::reload()
{
    _state = repository().myServerIds();
    emit changed();
}

} // namespace orbvane
