// capture …: what the capture tools name, save and record.
//   name [--ext EXT] | normalize-url TEXT | unique-dest DIR NAME |
//   note-name TEXT | elapsed SECONDS | looks-url TEXT: plain text.
//   save-photos --root DIR PATH…: {"count","saved":[names]}.
//   shortcut URL: {"name","content"}.
//   record-args --out PATH [--no-audio]: the ffmpeg argument vector.
//   record --root DIR [--ffmpeg PATH] --for MS [--liveness MS]:
//     {"started","lastError","permission","saved"}; --liveness replaces the
//     700 ms after which a running ffmpeg counts as started (a loaded
//     machine may need longer just to load ffmpeg and let it fail).
//   voice --root DIR --for MS: {"started","lastError","saved"}.
//   clipboard --image-format F --text-format F (--files P… | --text T |
//     --image FILE | --html FILE) [--save-notes ROOT]: {"entries":[…]} or
//     {"count"}.
//   mht --html FILE [--source-url URL] [--allow-loopback] --out FILE:
//     {"images","bytes"}.
#include "core/capture/capture_names.h"
#include "core/capture/capture_temp_folder.h"
#include "core/capture/clipboard_entries.h"
#include "core/capture/clipboard_names.h"
#include "core/capture/mht_image_fetcher.h"
#include "core/capture/photo_capture.h"
#include "core/capture/screen_recorder.h"
#include "core/capture/voice_note_recorder.h"
#include "core/concurrency/executors.h"
#include "core/fileserver/file_server_paths.h"
#include "core/media/ffmpeg_locator.h"
#include "core/net/http_client.h"
#include "core/util/wait_for_task.h"
#include "features/capture/qt_audio_recorder.h"
#include "features/capture/qt_clipboard_access.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::capture_commands {
namespace {

using Json = nlohmann::ordered_json;

// The subcommands whose table has an entry ending in true call requireMarked() right after
// parsing, before they touch a device, the clipboard or a file.
const ArgTable kNameOptions{{"--ext", ArgKind::value, "EXT"}};
const ArgTable kSavePhotosOptions{{"--root", ArgKind::value, "DIR", true}};
const ArgTable kRecordArgsOptions{{"--out", ArgKind::value, "PATH", true}, {"--no-audio", ArgKind::flag}};
const ArgTable kRecordOptions{{"--root", ArgKind::value, "DIR", true},
                              {"--ffmpeg", ArgKind::value, "PATH"},
                              {"--for", ArgKind::value, "MS", true},
                              {"--liveness", ArgKind::value, "MS"}};
const ArgTable kVoiceOptions{{"--root", ArgKind::value, "DIR", true}, {"--for", ArgKind::value, "MS", true}};
const ArgTable kClipboardOptions{{"--image-format", ArgKind::value, "F", true},
                                 {"--text-format", ArgKind::value, "F", true},
                                 {"--files", ArgKind::many, "P"},
                                 {"--text", ArgKind::value, "T"},
                                 {"--image", ArgKind::value, "FILE"},
                                 {"--html", ArgKind::value, "FILE"},
                                 {"--save-notes", ArgKind::value, "ROOT"}};
const ArgTable kMhtOptions{{"--html", ArgKind::value, "FILE", true},
                           {"--source-url", ArgKind::value, "URL"},
                           {"--allow-loopback", ArgKind::flag},
                           {"--out", ArgKind::value, "FILE", true}};

// The forms are generated from the tables above, so a new option shows up in the usage text by
// itself. The tables must stay above this definition, as statics in one file are initialised in
// order.
const CommandSyntax kSyntax{"capture",
                            {"name " + Args::usage(kNameOptions), "normalize-url TEXT", "unique-dest DIR NAME",
                             "note-name TEXT", "elapsed SECONDS", "looks-url TEXT",
                             "save-photos " + Args::usage(kSavePhotosOptions) + " PATH...", "shortcut URL",
                             "record-args " + Args::usage(kRecordArgsOptions), "record " + Args::usage(kRecordOptions),
                             "voice " + Args::usage(kVoiceOptions), "clipboard " + Args::usage(kClipboardOptions),
                             "mht " + Args::usage(kMhtOptions)},
                            "what the capture tools name, save and record"};

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Keeps the key in the output with a null value when there is no path, so that readers of the JSON
// find the same keys after success and failure.
Json pathOrNull(const std::optional<QString>& path)
{
    return path ? Json(utf8(*path)) : Json(nullptr);
}

void printLine(DevtoolContext& ctx, const Json& value)
{
    ctx.out() << QString::fromStdString(value.dump()) << "\n";
}

// Loads the whole file into memory. A file that cannot be opened ends the command with an error,
// while an empty file gives an empty array.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DevtoolError("cannot read " + path);
    return file.readAll();
}

// Suspends the calling coroutine without blocking the thread, so the event loop keeps serving the
// recorder meanwhile. The timer lives in the coroutine frame until the wait is over.
QCoro::Task<void> sleepFor(qint64 ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    // The timer must be running before the co_await, because QCoro does not suspend on an inactive
    // timer.
    timer.start(std::chrono::milliseconds(ms));
    co_await timer;
}

// Reads --for in milliseconds. Zero is allowed and leads to a stop almost at once; a negative
// value is a usage error. Callers evaluate this as an argument of the recording coroutine, so a
// bad value is refused before recording starts.
qint64 durationOf(const Args& args)
{
    const qint64 ms = args.number("--for", 0);
    if (ms < 0)
        throw kSyntax.usageError();
    return ms;
}

// Handles the subcommands that work on plain words. It returns 0 when it has answered and -1 for a
// name it does not know, which captureCommand() turns into a usage error.
int textCommand(DevtoolContext& ctx, const QString& sub, const QStringList& words)
{
    // Called inside the branches rather than up front, because unique-dest takes two words and an
    // unknown name must still reach the -1 below.
    const auto one = [&]() -> QString {
        if (words.size() != 1)
            throw kSyntax.usageError();
        return words.first();
    };
    if (sub == QLatin1String("normalize-url"))
        ctx.out() << normalizeWebUrl(one()) << "\n";
    else if (sub == QLatin1String("note-name"))
        ctx.out() << textNoteFileName(one(), ctx.clock()) << "\n";
    else if (sub == QLatin1String("looks-url"))
        ctx.out() << (looksLikeWebUrl(one()) ? "true" : "false") << "\n";
    else if (sub == QLatin1String("elapsed")) {
        // toLongLong() returns 0 on failure, so the flag is needed to tell "abc" from "0". "90"
        // passes, "1.5" fails the conversion, and "-1" converts but is refused by the sign check.
        bool ok = false;
        const qint64 seconds = one().toLongLong(&ok);
        if (!ok || seconds < 0)
            throw kSyntax.usageError();
        ctx.out() << formatElapsed(seconds) << "\n";
    } else if (sub == QLatin1String("unique-dest")) {
        if (words.size() != 2)
            throw kSyntax.usageError();
        ctx.out() << fileserver::uniqueDest(words[0], words[1]) << "\n";
    } else if (sub == QLatin1String("shortcut")) {
        const QString url = one();
        // The content doubles as the validity check: without it no name is made and the command
        // fails with the address in the message.
        const std::optional<QString> content = urlShortcutContent(url);
        if (!content)
            throw DevtoolError("not a one-line http or https address with a host: " + url);
        printLine(ctx, Json{{"name", utf8(urlShortcutName(url, ctx.clock()))}, {"content", utf8(*content)}});
    } else {
        return -1;
    }
    return 0;
}

// Saves the files named on the command line under --root and reports the names they ended up with.
int savePhotos(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kSavePhotosOptions);
    args.requireMarked(QStringLiteral("capture save-photos"));
    // Declared before the object that receives it, so it is destroyed after that object.
    Executors executors;
    // The coroutine passed first yields an empty list, since the paths come from the command's
    // words and go directly to saveAll().
    PhotoCapture photos([]() -> QCoro::Task<QStringList> { co_return QStringList{}; }, ctx.clock(), executors);
    const QStringList saved = waitForTask(photos.saveAll(args.words(), args.value("--root")));
    Json names = Json::array();
    // Only file names are printed, without their folder. The count below is that of the paths
    // saveAll() returned, not of the words given.
    for (const QString& path : saved)
        names.push_back(utf8(QFileInfo(path).fileName()));
    printLine(ctx, Json{{"count", saved.size()}, {"saved", names}});
    return 0;
}

// Prints the argument vector for the current display as a JSON array without starting a recording.
// The flag is negative and the parameter positive, hence the inversion: with --no-audio the second
// argument is false.
int recordArgs(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kRecordArgsOptions);
    args.requireMarked(QStringLiteral("capture record-args"));
    Json vector = Json::array();
    const QStringList list =
        ScreenRecorder::arguments(args.value("--out"), !args.flag("--no-audio"), ScreenRecorder::currentDisplay());
    for (const QString& word : list)
        vector.push_back(utf8(word));
    printLine(ctx, vector);
    return 0;
}

// Starts, waits and stops one recording. The recorder is held by reference and has to outlive the
// task, which record() ensures by waiting for it; root is copied into the coroutine frame.
QCoro::Task<Json> recordFor(ScreenRecorder& recorder, QString root, qint64 ms)
{
    QCoro::Task<std::optional<QString>> starting = recorder.start(root);
    const std::optional<QString> started = co_await starting;
    std::optional<QString> saved;
    // If the start fails there is nothing to stop, so the wait is skipped and "saved" comes out as
    // null.
    if (started) {
        QCoro::Task<void> waiting = sleepFor(ms);
        co_await waiting;
        QCoro::Task<std::optional<QString>> stopping = recorder.stop();
        saved = co_await stopping;
    }
    // The error is read after stop(), so the value reported is the recorder's state at the end of
    // the whole run.
    co_return Json{{"started", pathOrNull(started)},
                   {"lastError", utf8(recorder.lastError())},
                   {"permission", recorder.lastErrorLooksLikePermission()},
                   {"saved", pathOrNull(saved)}};
}

// Runs a real recording through recordFor(). A failed start is still a normal result with exit
// code 0, and callers have to look at "started" and "lastError".
int record(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kRecordOptions);
    args.requireMarked(QStringLiteral("capture record"));
    const std::optional<QString> given = args.optional("--ffmpeg");
    // A bare "ffmpeg" is refused even if such a program is on the PATH, because only absolute
    // paths to executable files are accepted.
    if (given && (!QFileInfo(*given).isAbsolute() || !QFileInfo(*given).isExecutable()))
        throw DevtoolError("--ffmpeg needs an absolute path to an executable");
    // Captures the option by value, so the locator does not depend on this function's local.
    // Without --ffmpeg, the search takes place when the locator is called.
    ScreenRecorder::Locator locator = [given]() -> std::optional<QString> {
        return given ? given : FfmpegLocator::findBinary();
    };
    ScreenRecorder::Waits waits;
    // The default of Waits is passed as the fallback, so leaving out --liveness keeps the
    // recorder's own value and no second copy of the number is needed here.
    waits.liveness = std::chrono::milliseconds(args.number("--liveness", waits.liveness.count()));
    ScreenRecorder recorder(locator, ctx.clock(), waits);
    printLine(ctx, waitForTask(recordFor(recorder, args.value("--root"), durationOf(args))));
    return 0;
}

// Follows the same sequence as recordFor(), but start() gives a plain bool and the target folder
// matters only at the end, in stopAndSave().
QCoro::Task<Json> voiceFor(VoiceNoteRecorder& recorder, QString root, qint64 ms)
{
    QCoro::Task<bool> starting = recorder.start(QStringLiteral("devtool"));
    const bool started = co_await starting;
    std::optional<QString> saved;
    if (started) {
        QCoro::Task<void> waiting = sleepFor(ms);
        co_await waiting;
        QCoro::Task<std::optional<QString>> stopping = recorder.stopAndSave(root);
        saved = co_await stopping;
    }
    co_return Json{{"started", started}, {"lastError", utf8(recorder.lastError())}, {"saved", pathOrNull(saved)}};
}

int voice(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kVoiceOptions);
    args.requireMarked(QStringLiteral("capture voice"));
    // The executors and the temporary folder are declared ahead of the recorder that is handed
    // both, so they are destroyed after it.
    Executors executors;
    CaptureTempFolder temp(ctx.clock());
    // The recorder receives a factory instead of a finished device object; each call of it makes a
    // new QtAudioRecorder.
    VoiceNoteRecorder recorder([] { return std::make_unique<QtAudioRecorder>(); }, temp, ctx.clock(), executors);
    printLine(ctx, waitForTask(voiceFor(recorder, args.value("--root"), durationOf(args))));
    return 0;
}

// Fills the clipboard from exactly one of the four sources, so that clipboard() has known content
// to read back.
void putOnClipboard(const Args& args)
{
    auto* data = new QMimeData;
    // Each option present adds 1. The sum is 0 with no source and 2 with, say, --text and --html
    // together; both are usage errors.
    const int kinds =
        int(args.has("--files")) + int(args.has("--text")) + int(args.has("--image")) + int(args.has("--html"));
    if (kinds != 1)
        throw kSyntax.usageError();
    if (args.has("--files")) {
        QList<QUrl> urls;
        // Relative paths are resolved against the working directory first, as a file URL needs a
        // full path to be usable by a reader.
        for (const QString& path : args.list("--files"))
            urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        data->setUrls(urls);
    } else if (args.has("--text")) {
        data->setText(args.value("--text"));
    } else if (args.has("--image")) {
        // The bytes are offered as image/png exactly as read. They are not decoded or converted,
        // so the file itself has to be a PNG.
        data->setData(QStringLiteral("image/png"), readFile(args.value("--image")));
    } else {
        const QByteArray html = readFile(args.value("--html"));
        // The same markup is set as HTML and as plain text, so a reader that asks for text gets
        // the tags too.
        data->setHtml(QString::fromUtf8(html));
        data->setText(QString::fromUtf8(html));
    }
    // The clipboard takes ownership of the data object here, so it must not be deleted or used
    // afterwards.
    QGuiApplication::clipboard()->setMimeData(data);
}

// Puts the given content on the clipboard and reads it back through QtClipboardAccess in the same
// process. With --save-notes the entries are stored and only their count is printed; otherwise
// they are listed without being stored by this command.
int clipboard(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kClipboardOptions);
    args.requireMarked(QStringLiteral("capture clipboard"));
    putOnClipboard(args);
    Executors executors;
    HttpClient http;
    MhtImageFetcher fetcher(http, executors);
    // The callback refers to the local fetcher, so options must not be used after this function
    // returns; both waitForTask() calls finish before that. Designated initialisers have to follow
    // the order of the struct's members.
    ClipboardReadOptions options{.imageFormat = args.value("--image-format"),
                                 .textFormat = args.value("--text-format"),
                                 .buildArchive = [&fetcher](QString html, std::optional<QString> source) {
                                     return fetcher.buildMht(std::move(html), std::move(source));
                                 }};
    QtClipboardAccess access;
    if (const std::optional<QString> root = args.optional("--save-notes")) {
        const int count = waitForTask(saveClipboardToNotes(access, ctx.clock(), *root, options));
        printLine(ctx, Json{{"count", count}});
        return 0;
    }
    const QList<ClipboardEntry> entries = waitForTask(readClipboardEntries(access, ctx.clock(), options));
    Json list = Json::array();
    for (const ClipboardEntry& entry : entries) {
        // An entry that refers to a file gets its size from the disk when it is printed. One held
        // in memory reports the length of its bytes and a null source.
        if (entry.isSource())
            list.push_back(Json{{"name", utf8(QFileInfo(entry.sourcePath).fileName())},
                                {"source", utf8(entry.sourcePath)},
                                {"size", QFileInfo(entry.sourcePath).size()}});
        else
            list.push_back(Json{{"name", utf8(entry.fileName)}, {"source", nullptr}, {"size", entry.bytes.size()}});
    }
    printLine(ctx, Json{{"entries", list}});
    return 0;
}

// Builds a web archive from a local HTML file in two steps, first fetching the images and then
// assembling the archive, so that the number of parts can be reported.
int mht(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kMhtOptions);
    args.requireMarked(QStringLiteral("capture mht"));
    const QString html = QString::fromUtf8(readFile(args.value("--html")));
    Executors executors;
    HttpClient http;
    MhtImageFetcher::Options options;
    options.allowLoopback = args.flag("--allow-loopback");
    MhtImageFetcher fetcher(http, executors, options);
    // The same optional address goes to the fetch and to the archive writer, so both work from one
    // source address.
    const std::optional<QString> source = args.optional("--source-url");
    const QList<MhtPart> parts = waitForTask(fetcher.fetchImages(html, source));
    const QByteArray archive = MhtArchive::write(html, source, parts);
    QFile out(args.value("--out"));
    // Comparing the count with the archive size catches a short write as well as the -1 of a
    // failed one. Truncate drops the content of an existing file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(archive) != archive.size())
        throw DevtoolError("cannot write " + args.value("--out"));
    // "images" counts the parts that were fetched, which need not equal the number of images the
    // page mentions.
    printLine(ctx, Json{{"images", parts.size()}, {"bytes", archive.size()}});
    return 0;
}

// Picks the handler by the first word and passes it the rest. textCommand() comes last, because
// its -1 is what finally marks a name as unknown.
int captureCommand(DevtoolContext& ctx, const QStringList& words)
{
    if (words.isEmpty())
        throw kSyntax.usageError();
    const QString sub = words.first();
    const QStringList rest = words.mid(1);
    if (sub == QLatin1String("name")) {
        const Args args = Args::parse(rest, kNameOptions);
        // This form takes options only, so a stray word is an error instead of being ignored.
        if (!args.words().isEmpty())
            throw kSyntax.usageError();
        ctx.out() << captureFileName(ctx.clock(), args.value("--ext", QStringLiteral("jpg"))) << "\n";
        return 0;
    }
    if (sub == QLatin1String("save-photos"))
        return savePhotos(ctx, rest);
    if (sub == QLatin1String("record-args"))
        return recordArgs(ctx, rest);
    if (sub == QLatin1String("record"))
        return record(ctx, rest);
    if (sub == QLatin1String("voice"))
        return voice(ctx, rest);
    if (sub == QLatin1String("clipboard"))
        return clipboard(ctx, rest);
    if (sub == QLatin1String("mht"))
        return mht(ctx, rest);
    // Parsed against an empty option table, as the plain-text subcommands have no options.
    const int answered = textCommand(ctx, sub, Args::parse(rest, {}).words());
    if (answered < 0)
        throw kSyntax.usageError();
    return answered;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, captureCommand);

} // namespace orbvane::devtool::capture_commands
