/*
 * Answers the app's capture calls from a JSON script. Each call is first noted as text in _calls,
 * then looked up in the script; for most features a missing section hands the call to
 * UnavailableCaptureServices. Voice and screen recording keep state between calls: a start sets
 * the recording flag, and only a stop that finds it set can give a file. Relative file names in
 * the script become real files through savedFile().
 */
#include "tests/support/scripted_capture_services.h"

#include "core/util/format_error.h"

#include <QDir>
#include <QFile>

namespace orbvane::test {
namespace {

using Json = nlohmann::ordered_json;

QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

void check(bool ok, const char* what)
{
    if (!ok)
        throw FormatError(QStringLiteral("capture script: %1").arg(QLatin1String(what)));
}

} // namespace

// The shape is checked here, so a bad script fails at construction and the methods below can read
// these sections without checking them again. "screenshot" and "pick" are not checked, since any
// value but a string means no result there.
ScriptedCaptureServices::ScriptedCaptureServices(Json script) : _script(std::move(script))
{
    check(_script.is_object(), "an object");
    if (has("clipboard"))
        check(_script["clipboard"].is_number_integer() || _script["clipboard"] == "fail",
              "\"clipboard\" is a count or \"fail\"");
    for (const char* key : {"voice", "record"})
        check(!has(key) || _script[key].is_object(), "\"voice\" and \"record\" are objects");
    if (has("textNote"))
        check(_script["textNote"].is_null() || _script["textNote"].is_object(), "\"textNote\" is an object or null");
    if (has("photo"))
        check(_script["photo"].is_number_integer(), "\"photo\" is a count");
}

std::optional<QString> ScriptedCaptureServices::savedFile(const Json& path, const QString& root)
{
    if (!path.is_string())
        return std::nullopt;
    const QString given = text(path);
    // An absolute path is handed back as it is, without creating or looking for the file.
    if (QDir::isAbsolutePath(given))
        return given;
    // A relative "a.png" with the root /r becomes /r/#notes/a.png, holding the text "recorded"; an
    // existing file of that name is overwritten.
    const QString folder = root + QStringLiteral("/#notes");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + given);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write("recorded");
    return file.fileName();
}

QCoro::Task<std::optional<TextNote>> ScriptedCaptureServices::composeTextNote(const ScreenContext* context)
{
    _calls.append(QStringLiteral("composeTextNote"));
    if (!has("textNote")) {
        // Naming the base class bypasses this override; a plain call would come back here.
        auto unavailable = UnavailableCaptureServices::composeTextNote(context);
        co_return co_await std::move(unavailable);
    }
    const Json& note = _script["textNote"];
    if (note.is_null())
        co_return std::nullopt;
    co_return TextNote{text(note.value("name", Json())), text(note.value("text", Json()))};
}

QCoro::Task<int> ScriptedCaptureServices::saveClipboardToNotes(QString root, QString imageFormat, QString textFormat)
{
    _calls.append(QStringLiteral("saveClipboardToNotes %1 %2 %3").arg(root, imageFormat, textFormat));
    if (!has("clipboard")) {
        auto unavailable = UnavailableCaptureServices::saveClipboardToNotes(root, imageFormat, textFormat);
        co_return co_await std::move(unavailable);
    }
    if (!_script["clipboard"].is_number_integer())
        throw AppError(QStringLiteral("the clipboard could not be read"));
    co_return _script["clipboard"].get<int>();
}

QCoro::Task<bool> ScriptedCaptureServices::startVoice(QString slot)
{
    _calls.append(QStringLiteral("startVoice ") + slot);
    if (!has("voice")) {
        auto unavailable = UnavailableCaptureServices::startVoice(slot);
        co_return co_await std::move(unavailable);
    }
    const Json start = _script["voice"].value("start", Json(true));
    // Only a JSON true starts a recording, and a missing "start" counts as true. "mic" gives the
    // error "mic", while false or any other value gives "failed".
    _voiceRecording = start == true;
    _voiceSlot = _voiceRecording ? slot : QString();
    _voiceError = _voiceRecording ? QString() : start == "mic" ? QStringLiteral("mic") : QStringLiteral("failed");
    co_return _voiceRecording;
}

QCoro::Task<std::optional<QString>> ScriptedCaptureServices::stopAndSaveVoice(QString root)
{
    _calls.append(QStringLiteral("stopAndSaveVoice ") + root);
    // The flag is read before it is cleared, and clearing comes before the checks, so a stop that
    // saves nothing still ends the recording.
    const bool was = _voiceRecording;
    _voiceRecording = false;
    _voiceSlot.clear();
    if (!was || !has("voice") || root.isEmpty())
        co_return std::nullopt;
    co_return savedFile(_script["voice"].value("save", Json()), root);
}

QCoro::Task<std::optional<QString>> ScriptedCaptureServices::captureScreenshot(QString root)
{
    _calls.append(QStringLiteral("captureScreenshot ") + root);
    if (!has("screenshot")) {
        auto unavailable = UnavailableCaptureServices::captureScreenshot(root);
        co_return co_await std::move(unavailable);
    }
    co_return savedFile(_script["screenshot"], root);
}

QCoro::Task<void> ScriptedCaptureServices::startScreenRecord(QString root)
{
    _calls.append(QStringLiteral("startScreenRecord ") + root);
    if (!has("record")) {
        auto starting = UnavailableCaptureServices::startScreenRecord(root);
        co_await std::move(starting);
        _recordError = UnavailableCaptureServices::screenRecordLastError();
        co_return;
    }
    const Json start = _script["record"].value("start", Json(true));
    _recording = start == true;
    // stopScreenRecord() gets no root, so the one given here is kept for saving the file.
    _recordRoot = _recording ? root : QString();
    _recordError = _recording              ? QString()
                   : start == "permission" ? QStringLiteral("permission")
                                           : QStringLiteral("failed");
}

QCoro::Task<std::optional<QString>> ScriptedCaptureServices::stopScreenRecord()
{
    _calls.append(QStringLiteral("stopScreenRecord"));
    const bool was = _recording;
    _recording = false;
    // Past this point the flag was set, which means a start has already found the "record"
    // section, so it can be read without asking has() again.
    if (!was)
        co_return std::nullopt;
    co_return savedFile(_script["record"].value("stop", Json()), _recordRoot);
}

QCoro::Task<int> ScriptedCaptureServices::shootPhotos(const ScreenContext* /*context*/, QString root)
{
    _calls.append(QStringLiteral("shootPhotos ") + root);
    // A missing "photo" section counts as no photos taken; this call does not turn to the base
    // class.
    co_return has("photo") ? _script["photo"].get<int>() : 0;
}

QCoro::Task<std::optional<QString>> ScriptedCaptureServices::pickShareFolder(const ScreenContext* context, QString root,
                                                                             int itemCount, bool showHidden)
{
    _calls.append(QStringLiteral("pickShareFolder %1 %2").arg(root).arg(itemCount));
    if (!has("pick")) {
        auto unavailable = UnavailableCaptureServices::pickShareFolder(context, root, itemCount, showHidden);
        co_return co_await std::move(unavailable);
    }
    // A string, even an empty one, is a choice; null or any other value is none.
    co_return _script["pick"].is_string() ? std::optional<QString>(text(_script["pick"])) : std::nullopt;
}

} // namespace orbvane::test
