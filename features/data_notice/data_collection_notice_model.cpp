/*
 * Holds whether the notice is shown, starting from the inverse of the stored mark and turning
 * false only after the repository has stored the acknowledgement.
 */
#include "features/data_notice/data_collection_notice_model.h"

#include "core/network/billing_api_options.h"
#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"
#include "features/screens/platform.h"

#include <QPointer>
#include <QUrl>

namespace orbvane {

DataCollectionNoticeModel::DataCollectionNoticeModel(RoutingRepository& repository, Platform& platform, QObject* parent)
    : ValueNotifier({.shown = !repository.getDataNoticeSeen()}, parent), _repository(repository), _platform(platform)
{
}

QCoro::Task<void> DataCollectionNoticeModel::acknowledge()
{
    // Once the notice is gone, a repeated call stores nothing.
    if (!state().shown)
        co_return;
    // The model can be destroyed while the store is awaited; the guarded pointer then turns null
    // and the publish is skipped.
    QPointer<DataCollectionNoticeModel> self(this);
    try {
        auto storing = _repository.setDataNoticeSeen();
        co_await storing;
    } catch (const std::exception& error) {
        qCWarning(lcApp, "data notice acknowledgement not stored: %s", error.what());
        co_return;
    }
    if (self)
        self->publish({.shown = false});
}

void DataCollectionNoticeModel::openMore()
{
    _platform.openUrl(QUrl(BillingApiOptions::defaultAccountBase() + QStringLiteral("/app-data-collection")));
}

} // namespace orbvane
