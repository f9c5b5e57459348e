/*
 * Saves a variable's earlier state before each change and restores the states newest first on
 * destruction.
 */
#include "tests/support/scoped_env.h"

#include <QtGlobal>

namespace orbvane::test {

ScopedEnv::~ScopedEnv()
{
    // With a name changed twice, the oldest entry is applied last, so the original value wins.
    for (auto it = _saved.crbegin(); it != _saved.crend(); ++it) {
        if (it->second)
            qputenv(it->first, *it->second);
        else
            qunsetenv(it->first);
    }
}

void ScopedEnv::remember(const char* name)
{
    _saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
}

void ScopedEnv::set(const char* name, const QByteArray& value)
{
    remember(name);
    qputenv(name, value);
}

void ScopedEnv::unset(const char* name)
{
    remember(name);
    qunsetenv(name);
}

} // namespace orbvane::test
