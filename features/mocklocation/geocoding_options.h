#pragma once

#include <QString>

#include <chrono>

namespace orbvane {

// Where the place search asks, and how long it waits.
struct GeocodingOptions {
    // The geocoding service's base address; the search is its "/search".
    QString base = defaultBase();
    // The whole request, answer included, is given up after this long.
    std::chrono::milliseconds timeout{15000};
    // Searches go over https only; tests and the developer tool may allow
    // plain http to 127.0.0.1.
    bool allowLoopbackHttp = false;

    // "https://" + the build's geocoding host (ORBVANE_GEOCODING_BASE).
    static QString defaultBase();
    // The defaults, with the base from ORBVANE_GEOCODING_BASE when set
    // (still https only) and plain http to 127.0.0.1 allowed when
    // ORBVANE_GEOCODING_ALLOW_LOCAL_HTTP is "1".
    static GeocodingOptions fromEnvironment();
};

} // namespace orbvane
