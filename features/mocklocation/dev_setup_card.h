#pragma once

#include "features/widgets/app_card.h"

#include <functional>

class QBoxLayout;

namespace orbvane {

class AppButton;
class AppLocalizations;

// The card over the location override page while the platform offers no
// override provider: what to set up once, a button to the developer
// settings and one that checks again (disabled, spinning, while a check
// runs).
class DevSetupCard : public AppCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> checkAgain;
    };

    DevSetupCard(const AppLocalizations& texts, Actions actions, QWidget* parent = nullptr);

    void setChecking(bool checking);
    // Lays the two buttons side by side when they fit in WIDTH (the width
    // the card gets), else one over the other.
    void fitTo(int width);

private:
    AppButton* _settings;
    AppButton* _checkAgain;
    QBoxLayout* _buttons;
};

} // namespace orbvane
