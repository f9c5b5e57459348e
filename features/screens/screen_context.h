#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

class AppContainer;
class AppLocalizations;
class AppRouter;
class PageStack;
class Platform;
class SnackBarHost;
class ThemeScope;

// What a screen is built with and works through: the services (the
// container), the catalogue of the shown language, the theme, the snack
// bars and pages of the shell, the router, and the platform for every side
// effect outside the window. The shell owns it; it outlives its screens.
struct ScreenContext {
    AppContainer& container;
    const AppLocalizations& texts;
    ThemeScope& theme;
    SnackBarHost& snackBars;
    AppRouter& router;
    PageStack& pages;
    Platform& platform;

    // Shares TEXT the desktop way: it goes to the clipboard and a snack bar
    // says so.
    void shareText(const QString& text) const;
    // Shares FILES by showing them in the file manager (the first one's
    // folder), from where they go anywhere.
    void shareFiles(const QStringList& files) const;
};

} // namespace orbvane
