#pragma once

#include "features/viewers/file_viewer_model.h"

#include <QStringList>

namespace orbvane {

struct ScreenContext;

// Each viewer pushed as a full page over the app, or the audio sheet.
class FileViewerScreen;
FileViewerScreen* openFilePager(const ScreenContext& context, QStringList files, int index,
                                FileViewerModel::DeleteFn onDelete);
void openVideoPlayer(const ScreenContext& context, const QString& source, const QString& title);
void openArchiveBrowser(const ScreenContext& context, const QString& path, const QString& name);

} // namespace orbvane
