#pragma once

#include "runner/overlays/overlay_target.h"

#include <QVariantMap>

#include <optional>

namespace orbvane {

// Typed reads of one target map from the app: a key that is missing or of
// another kind reads as absent (or false, or empty).
class OverlayTargetReader {
public:
    static std::optional<qint64> integer(const QVariantMap& map, const QString& key);
    static bool flag(const QVariantMap& map, const QString& key);
    static QString text(const QVariantMap& map, const QString& key);
    // "n" as an integer and "clientId" as non-empty text, else none.
    static std::optional<OverlayTarget> slot(const QVariantMap& map);
    // A folder a capture may write below: an absolute path without ".."
    // components. Anything else (relative, "..", not text) reads as empty.
    static QString folder(const QVariantMap& map, const QString& key);
    static bool isSafeFolder(const QString& path);
};

} // namespace orbvane
