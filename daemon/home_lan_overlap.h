#pragma once

#include "daemon/ipv4_cidr.h"

#include <string>
#include <vector>

namespace orbvane::daemon {

// The routes that send the home networks' addresses that also lie on a
// local network into the tunnel, each more specific than the local
// network's own route: a home network inside a local one as it is, else the
// overlapping local network as two halves one bit longer. Unparsable home
// texts are skipped; the result is unique and in text order.
std::vector<std::string> overlappingHomeLanRoutes(const std::vector<std::string>& homes,
                                                  const std::vector<IPv4Cidr>& locals);

} // namespace orbvane::daemon
