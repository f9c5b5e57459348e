#pragma once

#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace orbvane {

class AppContainer;
class AppShell;
class DataCollectionGate;
class ThemeScope;
class TrayBridge;

// The app's root view, which the runner's window shows. It hands the theme
// to every view below it (light, dark, or the system's, changing over 200
// ms), picks the language (the saved choice, else the one the system
// locale resolves to) and its layout direction, and wraps the shell in the
// chain every page lives in, outermost first: the tray bridge, the self-heal
// scope, the app lock gate, the green background, the data-collection gate
// and the floating-button host. Text is drawn at 0.85 of the system's size through
// the theme's fonts. A change of language builds the chain again with the
// new catalogue.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppContainer& container, QWidget* parent = nullptr);

    const AppLocalizations& texts() const { return _texts; }
    ThemeScope& themeScope() const { return *_theme; }
    AppShell* shell() const;
    // Answers the runner's tray calls for the whole run.
    TrayBridge& trayBridge() const { return *_trayBridge; }
    DataCollectionGate* dataCollectionGate() const { return _gate; }

protected:
    // The remote control's OK key (Select) activates the focused control, or
    // brings up the on-screen keyboard for a focused text field.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyThemeMode();
    void applyLanguage();
    void buildChain();
    // Everything inside the self-heal scope, which builds it again after a
    // view failed.
    QWidget* buildPage();
    // The active slot's account record brings its language and its file
    // server's binding (device key and name, file password, relay).
    void adoptAccount();
    // The field takes the keyboard's text on Done; a field gone meanwhile
    // takes nothing.
    static QCoro::Task<void> editWithKeyboard(QPointer<QLineEdit> field, AppLocalizations texts);

    AppContainer& _container;
    ThemeScope* _theme;
    QString _language;
    AppLocalizations _texts;
    QWidget* _chain = nullptr;
    DataCollectionGate* _gate = nullptr;
    // Built again with the chain; gone while it is.
    QPointer<AppShell> _shell;
    TrayBridge* _trayBridge = nullptr;
};

} // namespace orbvane
