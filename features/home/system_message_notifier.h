#pragma once

#include "core/network/system_message.h"
#include "core/util/value_notifier.h"

#include <QCoroTask>

#include <optional>

namespace orbvane {

class BillingApiService;

// The service's message as the home screen's card shows it: none until it
// has been fetched. refresh() asks the account server again; a failure
// keeps what is shown. Lives on the event loop.
class SystemMessageNotifier : public ValueNotifier<std::optional<SystemMessage>> {
public:
    explicit SystemMessageNotifier(BillingApiService& billing, QObject* parent = nullptr);

    QCoro::Task<void> refresh();
    // From now on MESSAGE, without asking the server: how the devtool's and
    // the tests' fixtures show one.
    void answer(std::optional<SystemMessage> message);

private:
    BillingApiService& _billing;
    bool _answered = false;
};

} // namespace orbvane
