#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace orbvane {

// The one dispatch shape for anything answered by name (WebDAV methods,
// channel methods): rows of a name, flags and a handler, looked up by name.
// Everything a protocol says about its names (which exist, which write,
// which are advertised) is read from the rows, so adding a name is adding a
// row. A row without a handler names something known but not served: its
// flags still count, and the caller answers it as it answers an unknown name.
template <typename Name, typename Handler>
class RouteTable {
public:
    struct Route {
        Name name;
        std::uint32_t flags = 0;
        Handler handler = nullptr;
    };

    RouteTable(std::initializer_list<Route> routes) : _routes(routes) {}

    // The row named `name`, or null.
    const Route* find(const Name& name) const
    {
        for (const Route& route : _routes) {
            if (route.name == name)
                return &route;
        }
        return nullptr;
    }

    // The handler for `name`, or null when the name is unknown or not served.
    Handler handlerFor(const Name& name) const
    {
        const Route* route = find(name);
        return route ? route->handler : nullptr;
    }

    // Whether the row named `name` carries every bit of `flags`.
    bool has(const Name& name, std::uint32_t flags) const
    {
        const Route* route = find(name);
        return route && (route->flags & flags) == flags;
    }

    // The names that have a handler, in table order.
    std::vector<Name> servedNames() const
    {
        std::vector<Name> out;
        for (const Route& route : _routes) {
            if (route.handler)
                out.push_back(route.name);
        }
        return out;
    }

private:
    std::vector<Route> _routes;
};

} // namespace orbvane
