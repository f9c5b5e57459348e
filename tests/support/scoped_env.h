#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace orbvane::test {

// Sets or clears environment variables of the test process and puts back
// what was there before when it goes.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const char* name, const QByteArray& value);
    void unset(const char* name);

private:
    void remember(const char* name);

    QList<QPair<const char*, std::optional<QByteArray>>> _saved;
};

} // namespace orbvane::test
