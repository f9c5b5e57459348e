#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace orbvane {

// One provider per key (an account slot's client id, for instance), made by
// the factory on first use and kept for the rest of the run.
template <typename Key, typename Provider>
class ProviderFamily {
public:
    using Factory = std::function<std::unique_ptr<Provider>(const Key&)>;

    explicit ProviderFamily(Factory factory) : _factory(std::move(factory)) {}

    Provider& operator()(const Key& key)
    {
        auto found = _providers.find(key);
        if (found == _providers.end())
            found = _providers.emplace(key, _factory(key)).first;
        return *found->second;
    }

    // Recomputes the key's provider when it exists.
    void invalidate(const Key& key)
    {
        if (const auto found = _providers.find(key); found != _providers.end())
            found->second->invalidate();
    }

private:
    Factory _factory;
    std::map<Key, std::unique_ptr<Provider>> _providers;
};

} // namespace orbvane
