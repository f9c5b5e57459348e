#pragma once

namespace orbvane {

// Limits of a server and of each of its connections.
struct HttpLimits {
    int maxHeaderBytes = 64 * 1024; // request line and all header fields together
    int maxHeaderCount = 100;
    int idleTimeoutMs = 120 * 1000; // no progress while waiting for the peer
    // Connections served at once; one more is answered 503 and closed, so a
    // flood of clients cannot run the process out of descriptors or memory.
    int maxConnections = 256;
    int retryAfterSecs = 1; // the wait a refused client is told to keep
};

} // namespace orbvane
