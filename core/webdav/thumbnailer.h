#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orbvane {

// Image previews for the browser page: decoded, turned upright by the
// orientation tag, narrowed to `maxWidth` when wider, as JPEG.
class Thumbnailer {
public:
    // None when the file is not an image that can be decoded.
    static std::optional<QByteArray> make(const QString& path, int maxWidth, int quality);
    // Whether the name ends in a thumbnail-able image extension.
    static bool isImageName(const QString& name);
};

} // namespace orbvane
