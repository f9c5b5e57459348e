/*
 * Defines the port's virtual destructor once, outside the header.
 */
#include "features/myserver/vless_server_port.h"

namespace orbvane {

VlessServerPort::~VlessServerPort() = default;

} // namespace orbvane
