#pragma once

#include "features/myserver/own_server_power_view.h"
#include "features/widgets/app_card.h"

namespace orbvane {

class AppButton;
class StatusLine;
class ToneLabel;

// An own server's power card: an optional introduction, the status line,
// the error and the Start or Stop button.
class OwnServerPowerCard : public AppCard {
    Q_OBJECT
public:
    // NAME prefixes the object names of its parts.
    OwnServerPowerCard(const QString& name, const QString& intro, QWidget* parent = nullptr);

    void showView(const OwnServerPowerView& view);

    StatusLine* status() const { return _status; }
    AppButton* button() const { return _button; }

signals:
    void pressed();

private:
    StatusLine* _status;
    ToneLabel* _error;
    AppButton* _button;
    std::optional<bool> _stops;
};

} // namespace orbvane
