/*
 * Builds the widget kit's gallery in a window of its own and, for a screenshot, grabs that window
 * into a PNG. kitWindow checks the application and the language first, then sets layout direction
 * and font scale before it creates a widget. kitScreenshot owns the returned window until the
 * image is saved.
 */
#include "tools/devtool/kit_screenshot.h"

#include "core/i18n/app_locales.h"
#include "core/i18n/locale_tag.h"
#include "features/widgets/kit_gallery.h"
#include "l10n/app_localizations_lookup.h"
#include "theme/animations_off.h"
#include "theme/green_background.h"
#include "theme/theme_scope.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/screen_options.h"

#include <QApplication>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace orbvane::devtool {
namespace {

// The gallery's window: every state shows at once while it lives.
class KitWindow : public QWidget {
    AnimationsOff _animationsOff;
};

// The language asked for, English when none is.
QString languageOf(const std::optional<QString>& asked)
{
    if (!asked)
        return QStringLiteral("en");
    if (!hasCatalogueFor(*asked))
        throw UsageError(QStringLiteral("no catalogue for the language %1").arg(*asked).toStdString());
    return *asked;
}

} // namespace

std::unique_ptr<QWidget> kitWindow(const ScreenOptions& options)
{
    // The cast gives null both for no application and for a plain QCoreApplication; creating a
    // QWidget under either would abort the process.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw AppError("the kit's gallery needs the widgets application");
    const QString language = languageOf(options.language);
    // This holds for the whole application and stays set after the window is gone.
    QGuiApplication::setLayoutDirection(AppLocales::layoutDirection(language));
    options.applyFontScale();
    // The frame the root view gives every page: the theme over the green
    // background.
    std::unique_ptr<QWidget> window = std::make_unique<KitWindow>();
    new ThemeScope(*window, options.dark ? AppTheme::dark() : AppTheme::light());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* background = new GreenBackground(window.get());
    layout->addWidget(background);
    background->setContent(new KitGallery(lookupAppLocalizations(LocaleTag::parse(language))));
    window->resize(options.width, options.height);
    window->show();
    // Handles the events that show() and the layout queued, so a caller gets a window that has had
    // them.
    QCoreApplication::processEvents();
    return window;
}

int kitScreenshot(const ScreenOptions& options)
{
    const std::unique_ptr<QWidget> window = kitWindow(options);
    // The format is named, so the file's suffix does not decide it.
    if (!window->grab().save(options.out, "PNG"))
        throw AppError(QStringLiteral("cannot write %1").arg(options.out));
    return 0;
}

} // namespace orbvane::devtool
