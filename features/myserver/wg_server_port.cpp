/*
 * Defines the port's virtual destructor once, outside the header.
 */
#include "features/myserver/wg_server_port.h"

namespace orbvane {

WgServerPort::~WgServerPort() = default;

} // namespace orbvane
