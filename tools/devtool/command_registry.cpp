#include "tools/devtool/command_registry.h"

namespace orbvane::devtool {

CommandRegistry& CommandRegistry::instance()
{
    static CommandRegistry registry;
    return registry;
}

void CommandRegistry::add(Command command)
{
    const auto name = command.name;
    _commands[name] = std::move(command);
}

const Command* CommandRegistry::find(const QString& name) const
{
    const auto it = _commands.find(name);
    return it == _commands.end() ? nullptr : &it->second;
}

CommandRegistrar::CommandRegistrar(const char* name, const char* usage, CommandFn run)
{
    CommandRegistry::instance().add(
        Command{.name = QString::fromUtf8(name), .usage = QString::fromUtf8(usage), .run = std::move(run)});
}

} // namespace orbvane::devtool
