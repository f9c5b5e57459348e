/*
 * Keeps the default-camera row and its choices in step with the camera name in the repository,
 * where an empty name means the system default. Choice 0 is that default and choice n is camera n
 * - 1, a numbering that choices(), valueAt() and choose() share. ensureCameras() has to run before
 * choices() for cameras to be listed. The row is published again after the list is loaded or a
 * choice is stored.
 */
#include "features/settings/camera_tile_model.h"

#include "core/storage/routing_repository.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QPointer>

namespace orbvane {

CameraTileModel::CameraTileModel(RoutingRepository& repository, CameraList cameras, AppLocalizations texts,
                                 QObject* parent)
    : ValueNotifier<CameraTileView>({}, parent), _repository(repository), _list(std::move(cameras)),
      _texts(std::move(texts))
{
    rebuild();
}

QList<CameraChoice> CameraTileModel::systemCameras()
{
    QList<CameraChoice> cameras;
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        // A device that reports neither front nor back keeps this value, including one with an
        // unspecified position.
        CameraChoice::Lens lens = CameraChoice::Lens::external;
        if (device.position() == QCameraDevice::FrontFace)
            lens = CameraChoice::Lens::front;
        else if (device.position() == QCameraDevice::BackFace)
            lens = CameraChoice::Lens::back;
        cameras.append({device.description(), lens});
    }
    return cameras;
}

QString CameraTileModel::label(const CameraChoice& camera) const
{
    QString lens;
    switch (camera.lens) {
    case CameraChoice::Lens::front:
        lens = _texts.cameraFront();
        break;
    case CameraChoice::Lens::back:
        lens = _texts.cameraBack();
        break;
    case CameraChoice::Lens::external:
        lens = _texts.cameraExternal();
        break;
    }
    return lens + QStringLiteral(" — ") + camera.name;
}

void CameraTileModel::rebuild()
{
    const QString saved = _repository.getDefaultCameraName();
    QString first = _texts.settingsDefaultCameraSystem();
    // The saved name is shown bare until a listed camera matches it. A saved "Cam A" reads "Cam A"
    // before the cameras are loaded and gains its lens prefix afterwards, if it is attached.
    if (!saved.isEmpty()) {
        first = saved;
        for (const CameraChoice& camera : _cameras) {
            if (camera.name == saved) {
                first = label(camera);
                break;
            }
        }
    }
    publish({_texts.settingsDefaultCamera(), first + u'\n' + _texts.settingsDefaultCameraDesc()});
}

void CameraTileModel::ensureCameras()
{
    if (_camerasLoaded)
        return;
    // Set before the list is asked for, so a failed attempt also counts and is not repeated on the
    // next tap.
    _camerasLoaded = true;
    try {
        _cameras = _list ? _list() : QList<CameraChoice>();
    } catch (const std::exception&) {
        _cameras.clear();
    }
    rebuild();
}

SettingsChoices CameraTileModel::choices() const
{
    const QString saved = _repository.getDefaultCameraName();
    SettingsChoices choices;
    choices.heading = _texts.settingsDefaultCamera();
    choices.rows.append({_texts.settingsDefaultCameraSystem(), {}, saved.isEmpty()});
    // The test for an empty saved name keeps a nameless camera from being selected together with
    // the system row. If the saved camera is not attached, no row is selected.
    for (const CameraChoice& camera : _cameras)
        choices.rows.append({label(camera), {}, !saved.isEmpty() && camera.name == saved});
    if (_cameras.isEmpty())
        choices.note = _texts.cameraNone();
    return choices;
}

QString CameraTileModel::valueAt(int index) const
{
    // With two cameras, 1 and 2 give their names and 0 gives "". An index past the end also gives
    // "", from the default value of QList::value().
    return index <= 0 ? QString() : _cameras.value(index - 1).name;
}

QCoro::Task<bool> CameraTileModel::choose(std::optional<int> index)
{
    // The upper bound is inclusive because the system row comes first: two cameras make 0, 1 and 2
    // valid.
    if (!index || *index < 0 || *index > _cameras.size())
        co_return false;
    QPointer<CameraTileModel> self(this);
    auto storing = _repository.setDefaultCameraName(valueAt(*index));
    co_await std::move(storing);
    // The model may be gone once the name is stored. Only the republishing is skipped then; the
    // result is still true.
    if (self)
        self->rebuild();
    co_return true;
}

} // namespace orbvane
