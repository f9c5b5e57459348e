#pragma once

#include <QtGlobal>

namespace orbvane {

// Limits of a server and of each of its connections.
struct HttpLimits {
    int maxHeaderBytes = 64 * 1024; // request line and all header fields together
    int maxHeaderCount = 100;
    int idleTimeoutMs = 120 * 1000; // no progress while waiting for the peer
    // From a head's first byte (a new connection's arrival) to its end: a
    // client that trickles its head cannot hold a connection for long.
    int headTimeoutMs = 30 * 1000;
    // Connections served at once; one more is answered 503 and closed, so a
    // flood of clients cannot run the process out of descriptors or memory.
    // A newcomer first takes the place of the connection that has waited
    // longest for a head which is late (begun and unfinished, or the first
    // one of a connection): slow heads cannot shut out clients that talk.
    int maxConnections = 256;
    int retryAfterSecs = 1; // the wait a refused client is told to keep
    // Answer bytes held for the kernel, per connection and across all: a
    // handler waits beyond them, so clients that stop reading cost little.
    // Past the total, a connection whose bytes have all gone may still
    // queue a small share, so that stalled clients cannot hold back those
    // that read.
    qint64 maxUnsentPerConnection = 1024 * 1024;
    qint64 maxUnsentTotal = 64 * 1024 * 1024;
    qint64 unsentShareBeyondTotal = 64 * 1024;
};

} // namespace orbvane
