#pragma once

#include <QStringList>

namespace orbvane {

// The ad and tracker hosts blocked in the built-in-list ad-block mode, in a
// fixed order: ad networks and exchanges, analytics, tag managers and
// session recording, the ad and pixel hosts of large social networks, and
// Russian ad networks and counters. Each is blocked with its subdomains.
const QStringList& builtinAdDomains();

} // namespace orbvane
