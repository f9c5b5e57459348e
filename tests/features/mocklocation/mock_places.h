#pragma once

#include "core/models/mock_location.h"

#include <QByteArray>

namespace orbvane::test {

// Places the location override's tests share.
inline const MockLocation kMoscow{.name = "Москва", .lat = 55.7558, .lng = 37.6173};
inline const MockLocation kParis{.name = "Paris", .lat = 48.8566, .lng = 2.3522};
// The geocoding service's answer for "Москва".
inline const QByteArray kMoscowAnswer = R"([{"display_name":"Москва, Россия","lat":"55.7558","lon":"37.6173"}])";

} // namespace orbvane::test
