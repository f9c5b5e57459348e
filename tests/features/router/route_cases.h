#pragma once

#include "features/router/route_match.h"

#include <QString>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace orbvane::test {

// A location that opens ROUTE's page (a path parameter gets an id no record
// has).
QString locationOf(const AppRoute& route);
// The fixture ROUTE's page is looked at with (the one its screen keeps
// beside it for `ui screenshot`), none for a page shown without data.
std::optional<nlohmann::ordered_json> fixtureOf(const AppRoute& route);
// A test case's name for the route ("r_servers_edit__id").
std::string routeCaseName(const ::testing::TestParamInfo<AppRoute>& info);

} // namespace orbvane::test
