#pragma once

#include <QString>

namespace orbvane {

// The services of one account slot (its file server, folder index, sync
// and trash, as they arrive), created by CoreServices when the slot appears
// in the slot list and dropped when it leaves it.
class SlotServices {
public:
    explicit SlotServices(QString clientId);
    ~SlotServices();
    SlotServices(const SlotServices&) = delete;
    SlotServices& operator=(const SlotServices&) = delete;

    const QString& clientId() const { return _clientId; }

private:
    QString _clientId;
};

} // namespace orbvane
