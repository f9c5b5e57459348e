#include "app/app_library.h"

#include "channel/channel_messenger.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"
#include "core/util/clock.h"
#include "features/providers/app_container.h"
#include "features/shell/root_view.h"

namespace orbvane {

struct AppLibrary::Private {
    ChannelMessenger& messenger;
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<Keychain> keychain;
    SystemClock clock;
    std::unique_ptr<AppContainer> container;
};

AppLibrary::AppLibrary(ChannelMessenger& messenger, AppLibraryOptions options)
    : _d(std::make_unique<Private>(Private{messenger, {}, {}, {}, {}}))
{
    const auto path = options.preferencesPath.isEmpty() ? PreferenceStore::defaultPath() : options.preferencesPath;
    _d->preferences = std::make_unique<PreferenceStore>(path);
    _d->keychain = createKeychain(options.keychainKind);
    _d->container = std::make_unique<AppContainer>(*_d->preferences, *_d->keychain, _d->clock);
}

AppLibrary::~AppLibrary() = default;

QWidget* AppLibrary::createRootView(QWidget* parent)
{
    return new RootView(*_d->container, parent);
}

} // namespace orbvane
