#pragma once

#include <QtGlobal>

#include <algorithm>

namespace orbvane {

// The answer bytes that a server's connections hold, sent by their handlers
// but not yet taken by the kernel. Shared by every connection of a server,
// so that many clients that stop reading cannot together fill memory.
class WriteBudget {
public:
    explicit WriteBudget(qint64 limit) : _limit(limit) {}

    void setLimit(qint64 limit) { _limit = limit; }
    qint64 used() const { return _used; }
    qint64 free() const { return std::max<qint64>(0, _limit - _used); }
    void take(qint64 bytes) { _used += bytes; }
    void give(qint64 bytes) { _used -= bytes; }

private:
    qint64 _limit;
    qint64 _used = 0;
};

} // namespace orbvane
