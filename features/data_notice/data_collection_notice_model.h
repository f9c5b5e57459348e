#pragma once

#include "core/util/value_notifier.h"

#include <QCoroTask>

namespace orbvane {

class Platform;
class RoutingRepository;

// Whether the data-collection notice stands in front of the app.
struct DataCollectionNoticeView {
    // The notice shows until the user acknowledged it once.
    bool shown = false;

    friend bool operator==(const DataCollectionNoticeView&, const DataCollectionNoticeView&) = default;
};

// The logic of the data-collection notice: reads the stored acknowledgement
// once, stores it when the user acknowledges ("GOT IT"), and opens the web
// page about it ("MORE"). A failed store keeps the notice up, so the user
// can acknowledge again. Lives on the event loop.
class DataCollectionNoticeModel : public ValueNotifier<DataCollectionNoticeView> {
public:
    DataCollectionNoticeModel(RoutingRepository& repository, Platform& platform, QObject* parent = nullptr);

    // Stores the acknowledgement, then publishes the notice gone.
    QCoro::Task<void> acknowledge();
    // The web page on what the app collects, in the browser.
    void openMore();

private:
    RoutingRepository& _repository;
    Platform& _platform;
};

} // namespace orbvane
