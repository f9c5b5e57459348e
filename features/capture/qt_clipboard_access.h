#pragma once

#include "core/capture/clipboard_access.h"

namespace orbvane {

// The desktop's clipboard (QGuiApplication's) for the capture tools.
class QtClipboardAccess : public ClipboardAccess {
public:
    QStringList filePaths() const override;
    QByteArray imageBytes() const override;
    QString html() const override;
    QString text() const override;
    void setFilePaths(const QStringList& paths) override;
};

} // namespace orbvane
