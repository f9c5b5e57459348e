// keychain get NAME | keychain set NAME | keychain remove NAME: the keychain
// item of a (scoped) key name, as selected by --keychain. `set` reads the
// value from standard input (one trailing line break dropped), so it never
// shows in the process list.
#include "core/storage/keychain.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::keychain_commands {
namespace {

const CommandSyntax kSyntax{"keychain",
                            {"get NAME", "set NAME", "remove NAME"},
                            "(get prints the item as JSON, null when absent; set reads the value from stdin)"};

int keychainCommand(DevtoolContext& ctx, const QStringList& words)
{
    const QStringList args = Args::parse(words, {}).words();
    auto& keychain = ctx.keychain();
    const auto verb = args.value(0);
    if (args.size() == 2 && verb == QLatin1String("get")) {
        const auto value = ctx.wait(keychain.read(args[1]));
        const nlohmann::json printed = value ? nlohmann::json(value->toStdString()) : nlohmann::json(nullptr);
        ctx.out() << QString::fromStdString(printed.dump()) << "\n";
        return 0;
    }
    if (args.size() == 2 && verb == QLatin1String("set")) {
        auto value = QString::fromUtf8(ctx.readInput(QStringLiteral("-")));
        if (value.endsWith(QLatin1Char('\n')))
            value.chop(1);
        ctx.wait(keychain.write(args[1], value));
        return 0;
    }
    if (args.size() == 2 && verb == QLatin1String("remove")) {
        ctx.wait(keychain.remove(args[1]));
        return 0;
    }
    throw kSyntax.usageError();
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, keychainCommand);

} // namespace orbvane::devtool::keychain_commands
