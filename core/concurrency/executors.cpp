/*
 * Sizes the two thread pools, with at least one I/O thread, and blocks on destruction until both
 * are done.
 */
#include "core/concurrency/executors.h"

#include <QThread>

namespace orbvane {

Executors::Executors() : Executors(Options{}) {}

Executors::Executors(Options options)
{
    _cpu.setMaxThreadCount(options.cpuThreads > 0 ? options.cpuThreads : QThread::idealThreadCount());
    _io.setMaxThreadCount(options.ioThreads > 0 ? options.ioThreads : 1);
}

Executors::~Executors()
{
    _io.waitForDone();
    _cpu.waitForDone();
}

} // namespace orbvane
