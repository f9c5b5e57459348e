#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orbvane {

class ConfinedFile;

// Image previews for the browser page: decoded, turned upright by the
// orientation tag, narrowed to `maxWidth` when wider, as JPEG.
class Thumbnailer {
public:
    // None when the file is not an image that can be decoded. The file is
    // read through its open descriptor (from its start), never by name.
    static std::optional<QByteArray> make(const ConfinedFile& file, int maxWidth, int quality);
    // Whether the name ends in a thumbnail-able image extension.
    static bool isImageName(const QString& name);
};

} // namespace orbvane
