#pragma once

#include "features/account/premium_screen_model.h"
#include "features/screens/screen.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QWidget;

namespace orbvane {

class AppButton;
class AppContainer;
class AppIconButton;
struct RouteMatch;
class ScrollPage;
class ToneLabel;
class KitAccountQuestions;

// What the page's model works through, taken from the container.
PremiumScreenModelDeps premiumScreenModelDeps(AppContainer& container);

// "/premium": the active slot's account (credentials card, devices,
// sign-out and deletion), or the ways to sign in or create one. It only
// binds PremiumScreenModel; its dialogs are KitAccountQuestions. A page is
// built when what it shows changes kind (loading, error, no account, the
// account); every other change updates its controls in place, so the
// keyboard focus and the screen reader stay where they were.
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
    // One device's card and the controls a later state updates.
    struct DeviceCard {
        qint64 id = 0;
        QPointer<QWidget> card;
        QLabel* icon = nullptr;
        ToneLabel* title = nullptr;
        ToneLabel* subtitle = nullptr;
        AppIconButton* rename = nullptr;
        AppIconButton* remove = nullptr;
    };
    // The controls of the page on show that a later state updates; those
    // of other kinds of page stay null.
    struct Bound {
        std::vector<QPointer<QAbstractButton>> idleOnly; // enabled while not busy
        QPointer<ToneLabel> error;
        QPointer<ToneLabel> deviceId;
        QPointer<ToneLabel> login;
        QPointer<ToneLabel> contact;
        QPointer<ToneLabel> contactNotSet;
        QPointer<AppIconButton> contactCopy;
        QPointer<QWidget> passwordRow;
        QPointer<ToneLabel> passwordValue;
        QPointer<ToneLabel> passwordNote;
        QPointer<AppIconButton> passwordCopy;
        QPointer<AppIconButton> passwordToggle;
        QPointer<AppButton> setEmail;
        QPointer<QLabel> devicesHeader;
        QPointer<QBoxLayout> deviceColumn;
        std::vector<DeviceCard> devices;
    };

    void showState();
    void bind(const PremiumView& view);
    void bindDevices(const PremiumView& view);
    QWidget* buildLoading();
    QWidget* buildError();
    QWidget* buildNoAccount();
    QWidget* buildAccount();
    QWidget* buildCredentials();
    DeviceCard buildDevice(qint64 id);
    void bindDevice(DeviceCard& card, const PremiumDeviceView& device);
    void addErrorText(QBoxLayout* layout);
    // Registers BUTTON as enabled only while the model is not busy.
    template <typename Button>
    Button* idleOnly(Button* button)
    {
        _bound.idleOnly.emplace_back(button);
        return button;
    }
    // Runs an intent of the model; its failures go to the error log.
    void run(QCoro::Task<void>&& intent);

    std::unique_ptr<KitAccountQuestions> _dialogs;
    std::unique_ptr<PremiumScreenModel> _model;
    ScrollPage* _page = nullptr;
    // The page on show in the page's column, none before the first.
    QWidget* _content = nullptr;
    // The kind of page on show, none before the first.
    std::optional<PremiumView::Content> _shownContent;
    Bound _bound;
    bool _started = false;
    bool _passwordShown = false;
    QString _shownPassword;
};

} // namespace orbvane
