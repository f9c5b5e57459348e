#pragma once

#include <QCoroTask>

#include <nlohmann/json.hpp>

namespace orbvane {

struct FixtureScope;

// The fixture section "viewerFiles": {relative path: kind}, files with
// realistic content for the viewers in the fixture's folder (the one the
// "folder" section fills), which becomes the file server's root. Kinds:
// "photo" (a JPEG landscape), "pdf" (a three-page report), "archive" (a ZIP
// of a small project), "video" (a 3 s clip) and "audio" (a 65 s tone); the
// last two are made by ffmpeg.
QCoro::Task<void> seedViewerFiles(FixtureScope& scope, nlohmann::ordered_json value);

} // namespace orbvane
