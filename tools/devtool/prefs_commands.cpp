// prefs get KEY: prints the stored value as JSON (null when absent).
#include "core/storage/preference_store.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::prefs_commands {
namespace {

// Finds the kind of a value by asking for each in turn: bool, int, string, then list of strings. A
// wrong guess throws PreferenceTypeError, and the empty catch moves on to the next. A further kind
// needs its own block here, or it ends in the DevtoolError.
nlohmann::ordered_json storedValue(PreferenceStore& prefs, const QString& key)
{
    // Must come first: the getters below are dereferenced without a check for a missing value.
    if (!prefs.contains(key))
        return nullptr;
    // Try each stored kind; only the matching one does not throw.
    try {
        return *prefs.getBool(key);
    } catch (const PreferenceTypeError&) {
    }
    try {
        return *prefs.getInt(key);
    } catch (const PreferenceTypeError&) {
    }
    try {
        return prefs.getString(key)->toStdString();
    } catch (const PreferenceTypeError&) {
    }
    try {
        auto arr = nlohmann::ordered_json::array();
        const auto list = *prefs.getStringList(key);
        for (const auto& s : list)
            arr.push_back(s.toStdString());
        return arr;
    } catch (const PreferenceTypeError&) {
    }
    throw DevtoolError("value of unsupported type");
}

const CommandSyntax kSyntax{"prefs", {"get KEY", "keys"}};

int prefsCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    if (args.size() == 2 && args[0] == QLatin1String("get")) {
        // The value is printed as JSON, so the text 5 shows as "5" in quotes and the number 5
        // without them; "keys" prints its names bare.
        ctx.out() << QString::fromStdString(storedValue(ctx.prefs(), args[1]).dump()) << "\n";
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("keys")) {
        const auto keys = ctx.prefs().keys();
        for (const auto& key : keys)
            ctx.out() << key << "\n";
        return 0;
    }
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, prefsCommand);

} // namespace orbvane::devtool::prefs_commands
