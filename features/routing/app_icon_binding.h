#pragma once

#include <QObject>

namespace orbvane {

class AppIconLoader;
class ListTile;
class VpnPlatformChannel;

// Shows an application's icon as the 40 x 40 picture at the start of a
// list tile: the runner's image when it has one, else the generic
// application placeholder in the theme's icon colour. Goes with the tile.
class AppIconBinding : public QObject {
    Q_OBJECT
public:
    AppIconBinding(VpnPlatformChannel& channel, ListTile& tile, const QString& packageName);

    // Follows another package: the placeholder shows until its answer.
    void setPackageName(const QString& packageName);
    AppIconLoader& loader() { return *_loader; }

private:
    void show();

    ListTile& _tile;
    AppIconLoader* _loader;
};

} // namespace orbvane
