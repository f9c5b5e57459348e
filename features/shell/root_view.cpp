#include "features/shell/root_view.h"

#include "core/i18n/app_locales.h"
#include "core/storage/routing_repository.h"
#include "features/providers/app_container.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// The system's locale, or none when it reads as no locale (the "C" locale).
std::optional<LocaleTag> systemLocale()
{
    try {
        return LocaleTag::parse(QLocale::system().name());
    } catch (const InvalidLocaleError&) {
        return std::nullopt;
    }
}

} // namespace

RootView::RootView(AppContainer& container, QWidget* parent) : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("rootView"));
    // Every view follows the application's direction, so Arabic turns the
    // whole window right to left, dialogs included.
    const QString language = AppLocales::windowLanguage(_container.routing().getAppLocale(), systemLocale());
    QGuiApplication::setLayoutDirection(AppLocales::layoutDirection(language));
    auto* layout = new QVBoxLayout(this);
    // The product's name is the same in every language, so no message holds it.
    auto* title = new QLabel(QStringLiteral("Halvora Connect"), this);
    title->setObjectName(QStringLiteral("appTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

} // namespace orbvane
