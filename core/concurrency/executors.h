#pragma once

#include "core/concurrency/serial_executor.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace orbvane {

// The worker threads of the app library, owned by CoreServices:
// - a bounded CPU pool for work that keeps a core busy (hashing, ZIP,
//   thumbnails, big listings);
// - an I/O pool whose threads serve serial lanes (one per upload, one per
//   index) and short blocking file-system calls (stat loops, folder
//   listings) that must stay off the event loop.
// Nothing here uses QThreadPool::globalInstance().
class Executors {
public:
    struct Options {
        int cpuThreads = 0; // 0: one per core
        int ioThreads = 16;
    };
    Executors();
    explicit Executors(Options options);
    // Waits for every queued job: the pools' threads must not outlive the
    // objects their jobs use.
    ~Executors();
    Executors(const Executors&) = delete;
    Executors& operator=(const Executors&) = delete;

    QThreadPool& cpuPool() { return _cpu; }
    QThreadPool& ioPool() { return _io; }

    template <typename F>
    auto runCpu(F job)
    {
        return QtConcurrent::run(&_cpu, std::move(job));
    }
    template <typename F>
    auto runIo(F job)
    {
        return QtConcurrent::run(&_io, std::move(job));
    }
    // A new lane over the I/O pool.
    SerialExecutor serialLane() { return SerialExecutor(_io); }

private:
    QThreadPool _cpu;
    QThreadPool _io;
};

} // namespace orbvane
