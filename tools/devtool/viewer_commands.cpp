// viewer kinds NAME...: how the pager shows each name, one JSON line each:
//   {"name","video","pdf","text","htmlDoc","page"}.
// viewer mht FILE: the web archive's HTML; viewer load-html FILE: what the
//   HTML page shows of FILE (exit 1 when it cannot); viewer html-pictures
//   FILE: {"chars","pictures","decodedBytes"} of the page as the viewer
//   prepares it, its pictures decoded.
// viewer fit --image W H --view W H --mode MODE: {"scale","box":[w,h],"fits"}.
// viewer zoom --view W H OP...: one {"scale","tx","ty"} line per OP
//   (wheel:X,Y,up|down, slider:V, double-tap).
// viewer archive FILE [--prefix P] [--extract ENTRY] [--up]: the archive
//   browser's listing, an extracted copy's {"path"}, or {"prefix","moved"}.
// viewer linkify TEXT: [{"text","link"}...]; viewer fmt audio MS and
//   viewer fmt archive-size N: plain text.
// viewer play FILE [--for MS], viewer audio FILE, viewer pdf FILE: the
//   players and the PDF page without screens (no audio or video device).
// viewer pdf-thumb FILE: the file manager's tile picture of a PDF,
//   {"width","height","bytes"} (exit 1 when it cannot be rendered).
// viewer svg FILE: the viewer's drawing of an SVG, off the event loop
//   within its cost and deadline: {"drawn","width","height","ms"}.
#include "core/concurrency/executors.h"
#include "core/files/file_kinds.h"
#include "core/util/wait_for_task.h"
#include "features/filebrowser/linkified_text.h"
#include "features/filebrowser/pdf_thumbnailer.h"
#include "features/viewers/archive_browser_model.h"
#include "features/viewers/audio_sheet_model.h"
#include "features/viewers/html_doc_loader.h"
#include "features/viewers/media_kit.h"
#include "features/viewers/mht_reader.h"
#include "features/viewers/mpv_player.h"
#include "features/viewers/pdf_page_model.h"
#include "features/viewers/photo_fit.h"
#include "features/viewers/svg_picture.h"
#include "features/viewers/viewer_image_cache.h"
#include "features/viewers/viewer_page_kind.h"
#include "features/viewers/zoom_model.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/viewer_pager_command.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::viewer_commands {
namespace {

using Json = nlohmann::ordered_json;

const ArgTable kFitOptions{{"--image", ArgKind::many, "W H", true},
                           {"--view", ArgKind::many, "W H", true},
                           {"--mode", ArgKind::value, "MODE", true}};
const ArgTable kArchiveOptions{
    {"--prefix", ArgKind::value, "P"}, {"--extract", ArgKind::value, "ENTRY"}, {"--up", ArgKind::flag}};
const ArgTable kPlayOptions{{"--for", ArgKind::value, "MS"}};
// Stands below the option tables because their usage texts are built into it during
// initialisation. The zoom and pager forms are written out by hand, so they must be kept in step
// with their parsers.
const CommandSyntax kSyntax{
    "viewer",
    {"kinds NAME...", "mht FILE", "load-html FILE", "html-pictures FILE", "fit " + Args::usage(kFitOptions),
     "zoom --view W H OP...", "archive FILE " + Args::usage(kArchiveOptions), "linkify TEXT",
     "fmt audio MS | fmt archive-size N", "pager --dir DIR [--index N] [--fit NAME] [--delete-fails]",
     "play FILE " + Args::usage(kPlayOptions), "audio FILE", "pdf FILE", "pdf-thumb FILE", "svg FILE"},
    "the file viewers' rules, players and pager"};

// The longest that settleAudio() waits for a duration, in milliseconds.
constexpr int kAudioSettleMs = 5000;

void printLine(DevtoolContext& ctx, const Json& line)
{
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
}

std::string text(const QString& value)
{
    return value.toStdString();
}

// The whole word must be a number: "1.5" passes, while "12px" is refused and not cut to 12.
double numberOf(const QString& word)
{
    bool ok = false;
    const double value = word.toDouble(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("not a number: ") + word);
    return value;
}

// Needs exactly two words, so "--view 800 600" gives 800 by 600 and a third number is an error.
// Zero and negative sizes are not refused here.
QSizeF sizeOf(const Args& args, const QString& option)
{
    const QStringList words = args.list(option);
    if (words.size() != 2)
        throw UsageError(option + QStringLiteral(" needs W H"));
    return {numberOf(words.at(0)), numberOf(words.at(1))};
}

// Bytes that are not valid UTF-8 become replacement characters, so odd input still gives a text.
QString readText(DevtoolContext& ctx, const QStringList& words)
{
    if (words.size() != 1)
        throw kSyntax.usageError();
    return QString::fromUtf8(ctx.readInput(words.first()));
}

int kinds(DevtoolContext& ctx, const QStringList& words)
{
    if (words.isEmpty())
        throw kSyntax.usageError();
    // The flags and the page kind are asked separately, so a line can show where they differ for
    // one name.
    for (const QString& name : words) {
        Json line;
        line["name"] = text(name);
        line["video"] = isVideoName(name);
        line["pdf"] = isPdfName(name);
        line["text"] = isTextName(name);
        line["htmlDoc"] = isHtmlDocName(name);
        line["page"] = text(viewerPageKindWord(viewerPageKindOf(name)));
        printLine(ctx, line);
    }
    return 0;
}

int mht(DevtoolContext& ctx, const QStringList& words)
{
    // Written without an added line break, so the output is the extracted HTML alone.
    ctx.out() << extractHtmlFromMht(readText(ctx, words));
    return 0;
}

int loadHtml(DevtoolContext& ctx, const QStringList& words)
{
    if (words.size() != 1)
        throw kSyntax.usageError();
    const std::optional<HtmlDocSource> page = loadLocalHtml(words.first());
    if (!page) {
        // The message goes to the error stream, so standard output holds either the page or
        // nothing. The exit code of 1 tells a script which.
        ctx.err() << "cannot show " << words.first() << "\n";
        return 1;
    }
    ctx.out() << page->html;
    return 0;
}

int htmlPictures(DevtoolContext& ctx, const QStringList& words)
{
    if (words.size() != 1)
        throw kSyntax.usageError();
    const std::optional<HtmlDocContent> content = loadLocalHtmlContent(words.first());
    if (!content) {
        ctx.err() << "cannot show " << words.first() << "\n";
        return 1;
    }
    // The sizes come from the prepared content, so "pictures" counts the entries of its image
    // list, not the image tags in the source.
    printLine(ctx, Json{{"chars", content->html.size()},
                        {"pictures", content->images.size()},
                        {"decodedBytes", decodedBytesOf(*content)}});
    return 0;
}

int fit(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kFitOptions);
    const QString mode = args.value(QStringLiteral("--mode"));
    static const QStringList modes{"auto", "fit", "width", "height"};
    // The mode is checked against this list before photoFitFromName() sees it, so a misspelt mode
    // ends in a usage error and not in a layout.
    if (!modes.contains(mode))
        throw UsageError(QStringLiteral("--mode is one of auto, fit, width, height"));
    const PhotoLayout layout = layoutPhoto(sizeOf(args, QStringLiteral("--image")),
                                           sizeOf(args, QStringLiteral("--view")), photoFitFromName(mode));
    Json line;
    line["scale"] = layout.scale;
    line["box"] = Json::array({layout.box.width(), layout.box.height()});
    line["fits"] = layout.fits;
    printLine(ctx, line);
    return 0;
}

// Applies one step to the model, or throws when the step is not understood. The prefix lengths are
// cut by position: "slider:" has 7 characters and "wheel:" has 6, so "wheel:10,20,up" leaves
// "10,20,up" and turns the wheel up at the point (10, 20).
void zoomOp(ZoomModel& zoom, const QString& op)
{
    if (op == QLatin1String("double-tap")) {
        zoom.doubleTap();
        return;
    }
    if (op.startsWith(QLatin1String("slider:"))) {
        zoom.setSliderValue(numberOf(op.mid(7)));
        return;
    }
    if (op.startsWith(QLatin1String("wheel:"))) {
        const QStringList parts = op.mid(6).split(QLatin1Char(','));
        // A wheel step with the wrong number of parts or another direction falls through to the
        // error at the end: "wheel:10,20" has only two parts.
        if (parts.size() == 3 && (parts.at(2) == QLatin1String("up") || parts.at(2) == QLatin1String("down"))) {
            zoom.wheel(QPointF(numberOf(parts.at(0)), numberOf(parts.at(1))), parts.at(2) == QLatin1String("up"));
            return;
        }
    }
    throw UsageError(QStringLiteral("unknown zoom step: ") + op);
}

int zoom(DevtoolContext& ctx, const QStringList& words)
{
    // "--view W H" then the steps: the steps are words, not values of --view.
    const qsizetype at = words.indexOf(QStringLiteral("--view"));
    // Two words must follow --view. For "--view 800" the position is 0 and 0 + 2 reaches the size
    // of 2, so it is refused before the numbers are read.
    if (at < 0 || at + 2 >= words.size())
        throw UsageError(QStringLiteral("zoom needs --view W H"));
    QStringList ops = words;
    // The two numbers are copied before the option and its values are removed. "--view 800 600
    // double-tap" leaves just "double-tap", and steps written ahead of --view are kept too.
    const QStringList view = ops.mid(at + 1, 2);
    ops.remove(at, 3);
    if (ops.isEmpty())
        throw kSyntax.usageError();
    // One model takes the steps in turn, so a line shows the state after the steps so far and
    // their order matters. A bad step throws after the lines of the earlier ones have been
    // written.
    ZoomModel model;
    model.setViewport(QSizeF(numberOf(view.at(0)), numberOf(view.at(1))));
    for (const QString& op : ops) {
        zoomOp(model, op);
        Json line;
        line["scale"] = model.scale();
        line["tx"] = model.translation().x();
        line["ty"] = model.translation().y();
        printLine(ctx, line);
    }
    return 0;
}

Json listingJson(const ArchiveBrowserView& view)
{
    Json line;
    line["error"] = view.error ? Json(text(*view.error)) : Json(nullptr);
    line["title"] = text(view.title);
    line["prefix"] = text(view.prefix);
    // Set to an array up front, as is "files" below, so that an empty folder prints [] and not
    // null.
    line["folders"] = Json::array();
    for (const QString& folder : view.folders)
        line["folders"].push_back(text(folder));
    line["files"] = Json::array();
    for (const ArchiveFileRow& row : view.files)
        line["files"].push_back({{"name", text(row.name)}, {"size", row.size}, {"sizeText", text(row.sizeText)}});
    return line;
}

// Loads the archive, walks down to --prefix and then does one thing: extract, go up or list. With
// both --extract and --up given, only the extraction is done.
int archive(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kArchiveOptions);
    if (args.words().size() != 1)
        throw kSyntax.usageError();
    const QString path = args.words().first();
    // Declared before the services and the model that are given it, so it is destroyed after them.
    Executors executors;
    ViewerServices viewers(executors);
    // viewers is gone once this function returns, while the path printed for --extract is for use
    // afterwards, hence the request to keep the copies.
    viewers.keepExtracted();
    // The language is fixed, so the texts in the output do not change with the machine's locale.
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    ArchiveBrowserModel model(path, QFileInfo(path).fileName(), viewers.extractFolder(), executors, texts);
    // The listing must be loaded before the model can be walked or asked for an entry.
    waitForTask(model.load());
    // Enters one level at a time: "a/b/" enters "a" and then "b". Empty parts are skipped, so a
    // trailing or doubled slash does no harm, and without --prefix the loop does not run.
    for (const QString& folder : args.value(QStringLiteral("--prefix")).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        model.enter(folder);
    if (const auto entry = args.optional(QStringLiteral("--extract"))) {
        const std::optional<QString> copy = waitForTask(model.extract(*entry));
        // A failed extraction still prints a JSON line, and the exit code of 1 repeats the result
        // for scripts.
        printLine(ctx, copy ? Json{{"path", text(*copy)}} : Json{{"error", "cannot extract"}});
        return copy ? 0 : 1;
    }
    if (args.flag(QStringLiteral("--up"))) {
        // Done before the state is read, so "prefix" is the folder reached after the move.
        const bool moved = model.goUp();
        printLine(ctx, Json{{"prefix", text(model.state().prefix)}, {"moved", moved}});
        return 0;
    }
    printLine(ctx, listingJson(model.state()));
    return 0;
}

int linkify(DevtoolContext& ctx, const QStringList& words)
{
    if (words.size() != 1)
        throw kSyntax.usageError();
    Json spans = Json::array();
    for (const LinkSpan& span : linkifySpans(words.first()))
        spans.push_back(
            {{"text", text(span.text)}, {"link", span.link.isEmpty() ? Json(nullptr) : Json(text(span.link))}});
    printLine(ctx, spans);
    return 0;
}

int fmt(DevtoolContext& ctx, const QStringList& words)
{
    if (words.size() != 2)
        throw kSyntax.usageError();
    // The number is checked before the kind, so "fmt other x" complains about the number. It must
    // be a whole number that fits 64 bits: "1.5" is refused.
    bool ok = false;
    const qint64 value = words.at(1).toLongLong(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("not a whole number: ") + words.at(1));
    if (words.first() == QLatin1String("audio"))
        ctx.out() << formatPlaybackTime(value) << "\n";
    else if (words.first() == QLatin1String("archive-size"))
        ctx.out() << formatArchiveSize(value) << "\n";
    else
        throw kSyntax.usageError();
    return 0;
}

// Makes a player for use without screens. The media kit is prepared before the player is
// constructed, also when the audio model asks for its player through the factory in audio().
std::unique_ptr<MpvPlayer> quietPlayer()
{
    prepareMediaKit();
    return std::make_unique<MpvPlayer>(MpvPlayer::Options{false, QStringLiteral("null")});
}

// Waits without blocking the thread: the event loop keeps turning, so playback can go on
// meanwhile. The timer lives in the coroutine's frame and so lasts until it has fired.
QCoro::Task<void> sleepFor(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

int play(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kPlayOptions);
    if (args.words().size() != 1)
        throw kSyntax.usageError();
    // Defaults to 0, which reports the state right after opening.
    const int forMs = int(args.number(QStringLiteral("--for"), 0));
    std::unique_ptr<MpvPlayer> player = quietPlayer();
    // Opening is awaited, and the --for wait is skipped when it fails, as there is nothing to
    // play.
    const bool opened = waitForTask(player->open(args.words().first(), true));
    if (opened && forMs > 0)
        waitForTask(sleepFor(forMs));
    Json line;
    line["opened"] = opened;
    // The player counts in milliseconds and the line gives seconds with their fraction: 1500
    // becomes 1.5.
    line["duration"] = double(player->durationMs()) / 1000.0;
    line["position"] = double(player->positionMs()) / 1000.0;
    line["playing"] = player->playing();
    printLine(ctx, line);
    return opened ? 0 : 1;
}

// Starts the model and then waits for its duration, which may still be 0 when the model is ready.
// The model is held by reference and must outlive the task; audio() makes sure of it by waiting
// for the task to end.
QCoro::Task<void> settleAudio(AudioSheetModel& model)
{
    auto starting = model.init();
    co_await std::move(starting);
    // Checks once per 50 ms pause, so at most 5000 / 50 = 100 times. A model that is not ready
    // after init() is not waited for, and when the limit is reached the duration simply stays 0.
    for (int waited = 0; model.state().ready && model.state().durationMs == 0 && waited < kAudioSettleMs;
         waited += 50) {
        auto pausing = sleepFor(50);
        co_await std::move(pausing);
    }
}

int audio(DevtoolContext& ctx, const QStringList& words)
{
    if (words.size() != 1)
        throw kSyntax.usageError();
    // The model gets a factory and not a player, so the player is made when the model asks for it.
    AudioSheetModel model(words.first(), QFileInfo(words.first()).fileName(), [] { return quietPlayer(); });
    waitForTask(settleAudio(model));
    Json line;
    line["ready"] = model.state().ready;
    line["failed"] = model.state().failed;
    line["duration"] = text(model.state().duration);
    printLine(ctx, line);
    // Closed only after the line has been built from the model's state. The exit code is 0 even
    // for a file that failed; "failed" carries that.
    model.close();
    return 0;
}

int pdf(DevtoolContext& ctx, const QStringList& words)
{
    if (words.size() != 1)
        throw kSyntax.usageError();
    // A document that cannot be opened is a result here, not a failure of the command: "error"
    // holds the reason and the exit code stays 0.
    const PdfOpenResult result = openPdfDocument(words.first());
    Json line;
    line["pages"] = result.pages;
    line["error"] = result.error ? Json(text(*result.error)) : Json(nullptr);
    printLine(ctx, line);
    return 0;
}

int pdfThumb(DevtoolContext& ctx, const QStringList& words)
{
    if (words.size() != 1)
        throw kSyntax.usageError();
    const QByteArray bytes = PdfThumbnailer::render(words.first());
    // The size is measured by decoding the JPEG again, so it describes the picture that was really
    // produced. Empty or unreadable bytes give a null image: the line then shows 0 by 0 and the
    // exit code is 1.
    const QImage image = QImage::fromData(bytes, "JPEG");
    printLine(ctx, Json{{"width", image.width()}, {"height", image.height()}, {"bytes", bytes.size()}});
    return image.isNull() ? 1 : 0;
}

int svg(DevtoolContext& ctx, const QStringList& words)
{
    if (words.size() != 1)
        throw kSyntax.usageError();
    Executors executors;
    // Started after the executors are made, so "ms" covers the drawing and its wait in the queue
    // but not their set-up.
    QElapsedTimer timer;
    timer.start();
    // A drawing that yields nothing comes back as a null image and prints "drawn" false with a
    // size of 0 by 0. The exit code stays 0.
    const QImage picture = waitForTask(drawSvgFileWithin(executors, words.first()));
    printLine(ctx, Json{{"drawn", !picture.isNull()},
                        {"width", picture.width()},
                        {"height", picture.height()},
                        {"ms", timer.elapsed()}});
    return 0;
}

// Finds the function for the first word and hands it the remaining words, so the subcommands do
// not see their own name.
int viewerCommand(DevtoolContext& ctx, const QStringList& words)
{
    if (words.isEmpty())
        throw kSyntax.usageError();
    const QString sub = words.first();
    const QStringList rest = words.mid(1);
    using Fn = int (*)(DevtoolContext&, const QStringList&);
    // A new subcommand needs an entry here and a form in kSyntax; nothing ties the two together.
    // The functions share one signature, which also lets the pager command from another source
    // file stand in the table.
    static const QList<std::pair<QString, Fn>> table{
        {"kinds", kinds},
        {"mht", mht},
        {"load-html", loadHtml},
        {"html-pictures", htmlPictures},
        {"fit", fit},
        {"zoom", zoom},
        {"archive", archive},
        {"linkify", linkify},
        {"fmt", fmt},
        {"pager", runPagerCommand},
        {"play", play},
        {"audio", audio},
        {"pdf", pdf},
        {"pdf-thumb", pdfThumb},
        {"svg", svg},
    };
    // The name must match exactly, and a word that is not in the table ends at the usage error
    // below.
    for (const auto& [name, fn] : table) {
        if (name == sub)
            return fn(ctx, rest);
    }
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, viewerCommand);

} // namespace orbvane::devtool::viewer_commands
