#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace orbvane {

class Clock;

// The recording button's screen recorder: ffmpeg grabbing the X display
// into ROOT/#notes/<stamp>.mp4, one recording at a time for the whole app.
// The program gets an argument vector, never a shell line, so the output
// path is one argument whatever it holds.
class ScreenRecorder {
public:
    struct Waits {
        // A start has succeeded when ffmpeg still runs after this.
        std::chrono::milliseconds liveness{700};
        // After "q": then SIGINT, then after `interrupt` SIGKILL.
        std::chrono::milliseconds quit{8000};
        std::chrono::milliseconds interrupt{4000};
    };
    // Standard error kept for lastError: chunks are appended while the text
    // holds fewer than this many characters.
    static constexpr int kErrorChars = 4000;
    using Locator = std::function<std::optional<QString>()>;

    // LOCATOR finds ffmpeg (FfmpegLocator in the app); asked once per run.
    ScreenRecorder(Locator locator, const Clock& clock, Waits waits);
    ScreenRecorder(Locator locator, const Clock& clock);
    ~ScreenRecorder();

    // The ffmpeg to run, looked up on the first call and kept, also when
    // none was found.
    std::optional<QString> findBinary();
    // The output path when recording (also when it already was); none when
    // there is no ffmpeg or root, the folder cannot be made, or both the
    // variant with sound and the one without exited within the liveness
    // wait (lastError then holds why).
    QCoro::Task<std::optional<QString>> start(QString root);
    // Ends the recording ("q", SIGINT, SIGKILL); the file when it holds
    // data.
    QCoro::Task<std::optional<QString>> stop();

    bool recording() const { return _process != nullptr; }
    const QString& lastError() const { return _lastError; }
    bool lastErrorLooksLikePermission() const;

    // The argument vector for OUT: with AUDIO the desktop's default sound
    // source as well. DISPLAY is the X display to grab.
    static QStringList arguments(const QString& out, bool audio, const QString& display);
    // $DISPLAY, ":0" when unset.
    static QString currentDisplay();

private:
    QCoro::Task<bool> tryStart(QString program, QStringList args);

    Locator _locator;
    const Clock& _clock;
    Waits _waits;
    std::optional<std::optional<QString>> _found;
    std::unique_ptr<QProcess> _process;
    QString _outPath;
    QString _lastError;
};

// Whether ERROR (an ffmpeg start's standard error) reads like a refused
// screen or device permission.
bool looksLikePermissionError(const QString& error);

} // namespace orbvane
