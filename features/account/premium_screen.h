#pragma once

#include "features/account/premium_screen_model.h"
#include "features/screens/screen.h"

#include <memory>

class QBoxLayout;
class QScrollArea;

namespace orbvane {

struct RouteMatch;
class WidgetAccountDialogs;

// "/premium": the active slot's account (credentials card, devices,
// sign-out and deletion), or the ways to sign in or create one. It only
// binds PremiumScreenModel; its dialogs are WidgetAccountDialogs.
class PremiumScreen : public Screen {
    Q_OBJECT
public:
    PremiumScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
    ~PremiumScreen() override;

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    PremiumScreenModel& model() { return *_model; }
    QStringList openNames() const override;
    bool open(const QString& name) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    QWidget* buildLoading();
    QWidget* buildError(const PremiumView& view);
    QWidget* buildNoAccount(const PremiumView& view);
    QWidget* buildAccount(const PremiumView& view);
    QWidget* buildCredentials(const PremiumView& view);
    QWidget* buildDevice(const PremiumDeviceView& device, bool busy);
    void addErrorText(QBoxLayout* layout, const PremiumView& view);
    // Runs an intent of the model; its failures go to the error log.
    void run(QCoro::Task<void>&& intent);

    std::unique_ptr<WidgetAccountDialogs> _dialogs;
    std::unique_ptr<PremiumScreenModel> _model;
    QScrollArea* _scroll;
    bool _started = false;
    bool _passwordShown = false;
    QString _shownPassword;
};

} // namespace orbvane
