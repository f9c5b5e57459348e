/*
 * Runs the repair callback under a busy flag and turns its outcome into the text to show.
 */
#include "features/settings/repair_tile_model.h"

#include <QPointer>

namespace orbvane {

RepairTileModel::RepairTileModel(Repair repair, AppLocalizations texts, QObject* parent)
    : ValueNotifier<bool>(false, parent), _repair(std::move(repair)), _texts(std::move(texts))
{
}

QCoro::Task<QString> RepairTileModel::repair()
{
    if (busy())
        co_return QString();
    QPointer<RepairTileModel> self(this);
    const AppLocalizations texts = _texts;
    // Set before the first wait, so a second call made meanwhile finds busy() true and starts no
    // repair of its own.
    publish(true);
    bool repaired = false;
    try {
        auto repairing = _repair();
        repaired = co_await std::move(repairing);
    } catch (const std::exception&) {
        // Reads as a repair that got no fresh configuration.
        repaired = false;
    }
    if (!self)
        co_return QString();
    self->publish(false);
    co_return repaired ? texts.repairOk() : texts.repairFail();
}

} // namespace orbvane
