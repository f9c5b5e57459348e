#include "core/app/slot_services.h"

namespace orbvane {

SlotServices::SlotServices(QString clientId) : _clientId(std::move(clientId)) {}

SlotServices::~SlotServices() = default;

} // namespace orbvane
