/*
 * Keeps the devtool's subcommands in one map by name and renders their usage text. Each command
 * file defines a static registrar, whose constructor adds the command before main() looks anything
 * up. Usage lines, errors and the default help all derive from the forms in CommandSyntax, so they
 * agree with each other.
 */
#include "tools/devtool/command_registry.h"

#include "tools/devtool/devtool_context.h"

namespace orbvane::devtool {

QStringList CommandSyntax::lines() const
{
    QStringList lines;
    for (const QString& form : forms)
        lines.append(form.isEmpty() ? name : name + QLatin1Char(' ') + form);
    return lines;
}

QString CommandSyntax::usage() const
{
    return lines().join(QLatin1String(" | "));
}

QString CommandSyntax::usageText() const
{
    return QStringLiteral("usage: %1").arg(usage());
}

UsageError CommandSyntax::usageError() const
{
    return UsageError(usageText().toStdString());
}

CommandRegistry& CommandRegistry::instance()
{
    // Created on first use, so registrars in different files can run in any order at startup.
    static CommandRegistry registry;
    return registry;
}

void CommandRegistry::add(Command command)
{
    // Copied out first, because the move below empties the command. A later command with the same
    // name replaces the earlier one.
    const auto name = command.syntax.name;
    _commands[name] = std::move(command);
}

const Command* CommandRegistry::find(const QString& name) const
{
    const auto it = _commands.find(name);
    return it == _commands.end() ? nullptr : &it->second;
}

CommandRegistrar::CommandRegistrar(CommandSyntax syntax, CommandFn run, std::function<void(DevtoolContext&)> help)
{
    CommandRegistry::instance().add(
        Command{.syntax = std::move(syntax), .run = std::move(run), .help = std::move(help)});
}

void printCommandHelp(DevtoolContext& ctx, const Command& command)
{
    if (command.help) {
        command.help(ctx);
        return;
    }
    for (const QString& line : command.syntax.lines())
        ctx.out() << line << "\n";
    if (!command.syntax.summary.isEmpty())
        ctx.out() << "    " << command.syntax.summary << "\n";
}

} // namespace orbvane::devtool
