#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace orbvane::devtool {

class DevtoolContext;

// A subcommand gets the context and its own arguments (the words after its
// name) and returns the process exit code.
using CommandFn = std::function<int(DevtoolContext& ctx, const QStringList& args)>;

struct Command {
    QString name;
    QString usage;
    CommandFn run;
};

// Subcommands register themselves from their own files (see
// ORBVANE_DEVTOOL_COMMAND), so adding one touches no shared file.
class CommandRegistry {
public:
    static CommandRegistry& instance();
    void add(Command command);
    const Command* find(const QString& name) const;
    const std::map<QString, Command>& all() const { return _commands; }

private:
    std::map<QString, Command> _commands;
};

struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* usage, CommandFn run);
};

} // namespace orbvane::devtool

#define ORBVANE_DEVTOOL_CONCAT_INNER(a, b) a##b
#define ORBVANE_DEVTOOL_CONCAT(a, b) ORBVANE_DEVTOOL_CONCAT_INNER(a, b)
// ORBVANE_DEVTOOL_COMMAND("name", "usage line", function)
#define ORBVANE_DEVTOOL_COMMAND(name, usage, fn)                                                                       \
    static const ::orbvane::devtool::CommandRegistrar ORBVANE_DEVTOOL_CONCAT(orbvaneDevtoolCommand_,                   \
                                                                             __LINE__)(name, usage, fn)
