// file-kind NAME...: how the file manager treats each name, one JSON line
// per name: {"name","image","svg","urlShortcut","audio","archive","icon",
// "opensAs"}.
// text-preview FILE [--auto]: what the text views show of a file:
// {"text": string or null, "fallback": bool, "goToLink": string or null}.
#include "core/files/file_kinds.h"
#include "core/files/text_preview.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::file_kind_command {
namespace {

using Json = nlohmann::ordered_json;

const CommandSyntax kFileKind{"file-kind", {"NAME..."}, "how the file manager treats file names"};
const ArgTable kPreviewOptions{{"--auto", ArgKind::flag}};
const CommandSyntax kTextPreview{
    "text-preview", {"FILE " + Args::usage(kPreviewOptions)}, "what the text views show of a file"};

int fileKindCommand(DevtoolContext& ctx, const QStringList& words)
{
    if (words.isEmpty())
        throw kFileKind.usageError();
    // Names are judged as given and in order; they are not parsed for options, so a name may begin
    // with dashes.
    for (const QString& name : words) {
        Json line;
        line["name"] = name.toStdString();
        line["image"] = isImageName(name);
        line["svg"] = isSvgName(name);
        line["urlShortcut"] = isUrlShortcutName(name);
        line["audio"] = isAudioFile(name);
        line["archive"] = isArchiveFile(name);
        line["icon"] = fileIconWord(fileIconOf(name)).toStdString();
        line["opensAs"] = opensAsWord(opensAsOf(name)).toStdString();
        // Lines are not flushed one by one; they reach stdout at the latest when the context ends.
        ctx.out() << QString::fromStdString(line.dump()) << "\n";
    }
    return 0;
}

int textPreviewCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kPreviewOptions);
    if (args.words().size() != 1)
        throw kTextPreview.usageError();
    const QString path = args.words().first();
    // Stays without a value when the chosen reader has no text to show; the rest of the function
    // works from that alone, whichever reader ran.
    std::optional<QString> text;
    if (args.flag("--auto"))
        text = readAutoTextPreview(path);
    else
        text = readTextPreview(path);
    Json line;
    // A text that is present but empty prints as "" with fallback false; null and fallback true go
    // together.
    line["text"] = text ? Json(text->toStdString()) : Json(nullptr);
    line["fallback"] = !text.has_value();
    // The && binds before the ?:, so a link is looked for only when there is a text and the file
    // has a URL shortcut's name. For other names goToLink is null, whatever the text holds.
    const auto link = text && isUrlShortcutName(path) ? urlFromShortcut(*text) : std::nullopt;
    line["goToLink"] = link ? Json(link->toStdString()) : Json(nullptr);
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kFileKind, fileKindCommand);
ORBVANE_DEVTOOL_COMMAND(kTextPreview, textPreviewCommand);

} // namespace orbvane::devtool::file_kind_command
