#pragma once

#include <QIcon>

namespace orbvane {

// The app's own single-colour outline icons, drawn on a 24 x 24 grid. The
// kit tints them to the colour of their place (IconPainter), so they are
// shipped black.
class AppIcons {
public:
    enum class Name {
        AwardBadge,
        House,
        SharedFolder,
        Cloud,
        Tune,
        ServerRack,
        Gear,
        Close,
        ArrowBack,
        Check,
        Power,
    };

    static QIcon icon(Name name);
};

} // namespace orbvane
