/*
 * Hands the stores, the reader and the parent to the generic notifier, fixing its value type to
 * bool.
 */
#include "core/selfserver/self_server_autostart_notifier.h"

namespace orbvane {

SelfServerAutostartNotifier::SelfServerAutostartNotifier(PreferenceStore& preferences, Keychain& keychain,
                                                         Reader reader, QObject* parent)
    : SelfServerStateNotifier<bool>(preferences, keychain, reader, parent)
{
}

} // namespace orbvane
