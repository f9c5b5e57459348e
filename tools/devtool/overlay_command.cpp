// overlay: the floating buttons' arithmetic on the command line.
//
//   overlay signature ACCOUNTS TARGETS-JSON     the target list's signature
//   overlay clamp X Y W H --screens JSON        a panel's place kept on the screens
//                                               ([{"x","y","w","h"}] available areas,
//                                               the primary first); prints "X Y"
//   overlay newcontent PREV.png CUR.png         the row where CUR's new content starts
//                                               below PREV's last band, or -1
//   overlay stitch OUT.jpg IN.png...            the pieces one below the other as a
//                                               JPEG; prints "OUT W H"
#include "core/util/json_variant.h"
#include "runner/overlays/capture_files.h"
#include "runner/overlays/long_shot_images.h"
#include "runner/overlays/overlay_pos.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <QImage>

#include <nlohmann/json.hpp>

#include <vector>

namespace orbvane::devtool::overlay_command {
namespace {

using Json = nlohmann::ordered_json;

const ArgTable kOverlayOptions{
    {"--screens", ArgKind::value, "JSON"},
};
const CommandSyntax kSyntax{"overlay",
                            {"signature ACCOUNTS TARGETS-JSON", "clamp X Y W H --screens JSON",
                             "newcontent PREV.png CUR.png", "stitch OUT.jpg IN.png..."},
                            "the floating buttons' signature, clamping and long-screenshot image steps"};

int integerWord(const QString& word, const char* what)
{
    bool ok = false;
    const int value = word.toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 needs an integer").arg(QLatin1String(what)));
    return value;
}

QImage readImage(const QString& path)
{
    QImage image(path);
    if (image.isNull())
        throw DevtoolError(QStringLiteral("cannot read the image ") + path);
    return image;
}

QList<QRect> screensFrom(const QString& text)
{
    const Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (!parsed.is_array())
        throw UsageError("--screens needs a JSON array of {\"x\",\"y\",\"w\",\"h\"}");
    QList<QRect> screens;
    for (const Json& item : parsed) {
        if (!item.is_object())
            throw UsageError("--screens needs a JSON array of {\"x\",\"y\",\"w\",\"h\"}");
        for (const char* key : {"x", "y", "w", "h"}) {
            if (!item.contains(key) || !item[key].is_number_integer())
                throw UsageError(
                    QStringLiteral("--screens: each area needs an integer \"%1\"").arg(QLatin1String(key)));
        }
        screens.append(QRect(item["x"].get<int>(), item["y"].get<int>(), item["w"].get<int>(), item["h"].get<int>()));
    }
    return screens;
}

int signature(DevtoolContext& ctx, const QStringList& args)
{
    if (args.size() != 2)
        throw kSyntax.usageError();
    const Json targets = Json::parse(args[1].toStdString(), nullptr, false);
    if (!targets.is_array())
        throw UsageError("TARGETS-JSON needs a JSON array of target maps");
    ctx.out() << OverlayPos::signature(jsonToVariant(targets).toList(), integerWord(args[0], "ACCOUNTS")) << "\n";
    return 0;
}

int clamp(DevtoolContext& ctx, const Args& parsed, const QStringList& args)
{
    if (args.size() != 4 || !parsed.has("--screens"))
        throw kSyntax.usageError();
    const QPoint origin(integerWord(args[0], "X"), integerWord(args[1], "Y"));
    const QSize size(integerWord(args[2], "W"), integerWord(args[3], "H"));
    const QPoint clamped = OverlayPos::clamp(origin, size, screensFrom(parsed.value("--screens")));
    ctx.out() << clamped.x() << " " << clamped.y() << "\n";
    return 0;
}

int newContent(DevtoolContext& ctx, const QStringList& args)
{
    if (args.size() != 2)
        throw kSyntax.usageError();
    const auto previous = LongShotImages::rowSignatures(readImage(args[0]));
    const auto current = LongShotImages::rowSignatures(readImage(args[1]));
    ctx.out() << LongShotImages::newContentStart(previous, current) << "\n";
    return 0;
}

int stitch(DevtoolContext& ctx, const QStringList& args)
{
    if (args.size() < 2)
        throw kSyntax.usageError();
    std::vector<QImage> pieces;
    for (const QString& path : args.mid(1))
        pieces.push_back(readImage(path));
    const QImage stitched = LongShotImages::stitch(pieces);
    if (stitched.isNull() || !stitched.save(args[0], "JPG", CaptureFiles::kJpegQuality))
        throw DevtoolError(QStringLiteral("cannot write ") + args[0]);
    ctx.out() << args[0] << " " << stitched.width() << " " << stitched.height() << "\n";
    return 0;
}

int overlayCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args parsed = Args::parse(words, kOverlayOptions);
    QStringList args = parsed.words();
    if (args.isEmpty())
        throw kSyntax.usageError();
    const QString sub = args.takeFirst();
    if (sub == QLatin1String("clamp"))
        return clamp(ctx, parsed, args);
    if (parsed.has("--screens"))
        throw kSyntax.usageError();
    if (sub == QLatin1String("signature"))
        return signature(ctx, args);
    if (sub == QLatin1String("newcontent"))
        return newContent(ctx, args);
    if (sub == QLatin1String("stitch"))
        return stitch(ctx, args);
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, overlayCommand);

} // namespace orbvane::devtool::overlay_command
