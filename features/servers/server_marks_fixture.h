#pragma once

#include <QCoroTask>

#include <nlohmann/json.hpp>

namespace orbvane {

struct FixtureScope;

// The fixture section "serverMarks": what marks the stored servers,
//   {"managed": [id], "russian": [id], "groups": {id: name}, "mine": [id]}.
// Group names are stored as given, blank ones included (as an older app
// may have left them). Seeded once the container exists, so its notifiers
// show the marks. Throws FormatError for a malformed value.
QCoro::Task<void> seedServerMarks(FixtureScope& scope, nlohmann::ordered_json marks);

} // namespace orbvane
