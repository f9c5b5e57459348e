#pragma once

#include "core/app/unavailable_capture_services.h"

#include <QStringList>

#include <nlohmann/json.hpp>

namespace orbvane::test {

// Capture services played from a script, for tests and the devtool:
//   {"clipboard": N | "fail",
//    "voice": {"start": true | false | "mic", "save": PATH | null},
//    "textNote": {"name", "text"} | null,
//    "photo": N,
//    "record": {"start": true | false | "permission", "stop": PATH | null},
//    "screenshot": PATH | null,
//    "pick": FOLDER | null}
// A service the script leaves out is not available (as the app's default).
// The recorders keep their state as real ones do: one voice recording and
// one screen recording at a time. A "save" or "stop" PATH relative to
// nothing is a file name: the file is made in the root's "#notes" (the
// recording's root for the screen recorder). Every call is recorded.
class ScriptedCaptureServices : public UnavailableCaptureServices {
public:
    // Throws FormatError when malformed.
    explicit ScriptedCaptureServices(nlohmann::ordered_json script = nlohmann::ordered_json::object());

    QCoro::Task<std::optional<TextNote>> composeTextNote(const ScreenContext* context) override;
    QCoro::Task<int> saveClipboardToNotes(QString root, QString imageFormat, QString textFormat) override;
    bool voiceRecording() const override { return _voiceRecording; }
    QString voiceRecordingSlot() const override { return _voiceSlot; }
    QString voiceLastError() const override { return _voiceError; }
    QCoro::Task<bool> startVoice(QString slot) override;
    QCoro::Task<std::optional<QString>> stopAndSaveVoice(QString root) override;
    QCoro::Task<std::optional<QString>> captureScreenshot(QString root) override;
    bool screenRecording() const override { return _recording; }
    QString screenRecordLastError() const override { return _recordError; }
    bool screenRecordDenied() const override { return _recordError == QLatin1String("permission"); }
    QCoro::Task<void> startScreenRecord(QString root) override;
    QCoro::Task<std::optional<QString>> stopScreenRecord() override;
    QCoro::Task<int> shootPhotos(const ScreenContext* context, QString root) override;
    QCoro::Task<std::optional<QString>> pickShareFolder(const ScreenContext* context, QString root, int itemCount,
                                                        bool showHidden) override;

    // "startVoice B", "saveClipboardToNotes /root jpg txt", ... in order.
    const QStringList& calls() const { return _calls; }

private:
    bool has(const char* key) const { return _script.contains(key); }
    // PATH as given when absolute, else made as a file in ROOT's "#notes".
    static std::optional<QString> savedFile(const nlohmann::ordered_json& path, const QString& root);

    nlohmann::ordered_json _script;
    QStringList _calls;
    bool _voiceRecording = false;
    QString _voiceSlot;
    QString _voiceError;
    bool _recording = false;
    QString _recordRoot;
    QString _recordError;
};

} // namespace orbvane::test
