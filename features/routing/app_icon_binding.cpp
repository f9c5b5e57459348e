/*
 * Keeps a list tile's leading picture in step with an AppIconLoader. A package name goes into the
 * loader, its imageChanged signal leads back to show(), and show() picks either the loaded image
 * or the placeholder. Ownership runs by parentage: the tile owns the binding and the binding owns
 * the loader.
 */
#include "features/routing/app_icon_binding.h"

#include "core/diagnostics/error_reporter.h"
#include "features/routing/app_icon_loader.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/list_tile.h"
#include "theme/theme_scope.h"

namespace orbvane {
namespace {

// The picture box of a list tile.
constexpr int kAppIconBox = 40;

} // namespace

AppIconBinding::AppIconBinding(VpnPlatformChannel& channel, ListTile& tile, const QString& packageName)
    : QObject(&tile), _tile(tile), _loader(new AppIconLoader(channel, this))
{
    // Connected before the first request, so a change signalled during it is not missed. show() is
    // called by hand because a new loader has a null image and has signalled nothing.
    connect(_loader, &AppIconLoader::imageChanged, this, &AppIconBinding::show);
    show();
    ErrorReporter::runDetached(_loader->setPackageName(packageName));
}

void AppIconBinding::setPackageName(const QString& packageName)
{
    ErrorReporter::runDetached(_loader->setPackageName(packageName));
}

void AppIconBinding::show()
{
    if (!_loader->image().isNull()) {
        // The aspect ratio is kept inside the box: a 96 x 48 image becomes 40 x 20.
        _tile.setLeadingImage(
            _loader->image().scaled(kAppIconBox, kAppIconBox, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return;
    }
    const qreal ratio = _tile.devicePixelRatioF();
    QImage placeholder =
        AppIcons::pixmap(AppIcons::Name::Android, kAppIconBox, ThemeScope::of(&_tile).colors().onSurfaceVariant, ratio)
            .toImage();
    _tile.setLeadingImage(placeholder);
}

} // namespace orbvane
