#pragma once

#include "core/selfserver/lan_interface.h"

#include <QString>

#include <optional>

namespace orbvane {

// True for dotted IPv4 texts in 10/8, 127/8, 192.168/16, 172.16/12,
// 100.64/10 (carrier-grade NAT) and 169.254/16. Only the first two parts are
// read; anything but four dot-separated parts is false.
bool isPrivateOrCgnat(const QString& address);

// The first private or CGNAT IPv4 address of the interfaces (tunnels
// skipped) as its /24 network: "192.168.1.57" gives "192.168.1.0/24",
// whatever the real netmask.
std::optional<QString> detectHomeLanSubnet(const LanInterfaceList& interfaces);

// A home-LAN subnet worth routing: an IPv4 CIDR (a.b.c.d/n) lying wholly
// inside 10/8, 172.16/12 or 192.168/16. Subnets come from links and
// configuration texts other people made, and the helper routes them as
// root: anything wider (0.0.0.0/0 above all) would pull foreign traffic
// through someone else's server.
bool isHomeLanCidr(const QString& text);

// A home-LAN probe target: a dotted IPv4 address, ":", a port 1..65535.
bool isLanProbeTarget(const QString& text);

} // namespace orbvane
