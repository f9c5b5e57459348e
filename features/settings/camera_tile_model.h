#pragma once

#include "core/util/value_notifier.h"
#include "features/settings/settings_choices.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class RoutingRepository;

// A camera as the default-camera row offers it.
struct CameraChoice {
    enum class Lens { front, back, external };
    QString name;
    Lens lens = Lens::external;
    friend bool operator==(const CameraChoice&, const CameraChoice&) = default;
};

struct CameraTileView {
    QString title;
    // The saved camera (or the system default), then the row's description.
    QString subtitle;
    friend bool operator==(const CameraTileView&, const CameraTileView&) = default;
};

// The default-camera row of the settings without widgets. The cameras are
// asked for once per row, on its first tap; a saved camera that is no
// longer attached is still named by its saved name.
class CameraTileModel : public ValueNotifier<CameraTileView> {
    Q_OBJECT
public:
    // The attached cameras; may throw (read as none).
    using CameraList = std::function<QList<CameraChoice>()>;

    CameraTileModel(RoutingRepository& repository, CameraList cameras, AppLocalizations texts,
                    QObject* parent = nullptr);

    // The system's cameras (Qt Multimedia); the lens from the position.
    static QList<CameraChoice> systemCameras();

    // "Front — name" and the like.
    QString label(const CameraChoice& camera) const;
    // Asks for the cameras on its first run only.
    void ensureCameras();
    const QList<CameraChoice>& cameras() const { return _cameras; }
    // The dialog: the system default, then each camera; the saved one
    // selected; cameraNone below when there is none.
    SettingsChoices choices() const;
    // The stored value of choice INDEX ("" for the system default).
    QString valueAt(int index) const;
    // Stores the picked choice (none: nothing changes); the system default
    // removes the saved name. True when something was stored.
    QCoro::Task<bool> choose(std::optional<int> index);

private:
    void rebuild();

    RoutingRepository& _repository;
    CameraList _list;
    AppLocalizations _texts;
    QList<CameraChoice> _cameras;
    bool _camerasLoaded = false;
};

} // namespace orbvane
