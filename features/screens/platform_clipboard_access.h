#pragma once

#include "core/capture/clipboard_access.h"

namespace orbvane {

class Platform;

// The clipboard of a screen's Platform as the capture tools read and write
// it, so pastes and copies of a screen go through the platform (recorded in
// tests, the process's own clipboard in the devtool).
class PlatformClipboardAccess : public ClipboardAccess {
public:
    explicit PlatformClipboardAccess(Platform& platform) : _platform(platform) {}

    QStringList filePaths() const override;
    // The image as PNG.
    QByteArray imageBytes() const override;
    QString html() const override;
    QString text() const override;
    void setFilePaths(const QStringList& paths) override;

private:
    Platform& _platform;
};

} // namespace orbvane
