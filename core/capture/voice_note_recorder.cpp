/*
 * Records a voice note into a temporary file and, on stop, copies it into the notes folder. start
 * creates a recorder and stores it with its path and slot only once it is running; stopAndSave
 * takes these back, stops the recorder and saves the file. _recorder alone decides whether a
 * recording is under way.
 */
#include "core/capture/voice_note_recorder.h"

#include "core/capture/capture_file_copy.h"
#include "core/capture/capture_names.h"
#include "core/capture/capture_temp_folder.h"
#include "core/fileserver/file_server_paths.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace orbvane {

VoiceNoteRecorder::VoiceNoteRecorder(AudioRecorderFactory recorders, CaptureTempFolder& temp, const Clock& clock,
                                     Executors& executors)
    : _recorders(std::move(recorders)), _temp(temp), _clock(clock), _executors(executors)
{
}

VoiceNoteRecorder::~VoiceNoteRecorder() = default;

QCoro::Task<bool> VoiceNoteRecorder::start(QString slotId)
{
    if (_recorder)
        co_return true;
    _lastError.clear();
    std::unique_ptr<AudioRecorder> recorder = _recorders();
    try {
        if (!recorder->hasMicrophone()) {
            _lastError = QStringLiteral("mic");
            co_return false;
        }
        const QString path = _temp.newFile(QStringLiteral("m4a"));
        // Caught below in this same method, so the text ends up in _lastError and the answer is
        // false.
        if (path.isEmpty())
            throw std::runtime_error("no private temporary folder");
        QCoro::Task<void> starting = recorder->start(path);
        co_await starting;
        // A second start while this one was starting already holds one.
        if (_recorder)
            co_return true;
        _recorder = std::move(recorder);
        _path = path;
        _slot = slotId;
        co_return true;
    } catch (const std::exception& error) {
        _lastError = QString::fromUtf8(error.what());
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> VoiceNoteRecorder::stopAndSave(QString root)
{
    // Taken out before the first co_await, so recording() is false while the stop and the copy are
    // still running.
    std::unique_ptr<AudioRecorder> recorder = std::move(_recorder);
    const QString kept = std::exchange(_path, QString());
    _slot.clear();
    if (!recorder)
        co_return std::nullopt;
    QString file = kept;
    try {
        QCoro::Task<std::optional<QString>> stopping = recorder->stop();
        // The path the recorder reports replaces the kept one; an empty or absent answer leaves
        // the kept path in use.
        if (const std::optional<QString> stopped = co_await stopping; stopped && !stopped->isEmpty())
            file = *stopped;
    } catch (const std::exception&) {
        // The kept path still names what was written.
    }
    // The recorder is destroyed before its file is measured and copied.
    recorder.reset();
    const QFileInfo info(file);
    if (file.isEmpty() || root.isEmpty() || !info.isFile() || info.size() == 0)
        co_return std::nullopt;
    const QString notes = notesFolderOf(root);
    if (!ensureFolder(notes))
        co_return std::nullopt;
    const QString dest = fileserver::uniqueDest(notes, captureFileName(_clock, QStringLiteral("m4a")));
    QCoro::Task<bool> copy = copyCapturedFile(_executors, file, dest);
    if (!co_await copy)
        co_return std::nullopt;
    // Reached only after a successful copy; the earlier returns leave the temporary file where it
    // is.
    QFile::remove(file);
    co_return dest;
}

} // namespace orbvane
