#pragma once

#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>

namespace orbvane {

// Parses JSON from a peer into an ordered_json, whose objects find a key
// by walking their keys: an object of many keys would cost the square of
// their number to build. Each object keeps its first `maxObjectKeys` keys;
// the ones after are read past and never stored, so parsing stays linear
// and whoever checks a size still sees one over its limit. None when the
// text is no JSON.
std::optional<nlohmann::ordered_json> parseBoundedJson(QByteArrayView bytes, std::size_t maxObjectKeys);

} // namespace orbvane
