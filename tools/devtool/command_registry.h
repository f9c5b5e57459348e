#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace orbvane::devtool {

class DevtoolContext;
class UsageError;

// A subcommand gets the context and its own arguments (the words after its
// name) and returns the process exit code.
using CommandFn = std::function<int(DevtoolContext& ctx, const QStringList& args)>;

// How a command is called: its name, each form of its words after the name
// (built from its option tables with Args::usage), and what it does.
struct CommandSyntax {
    QString name;
    QStringList forms;
    QString summary = {};

    // One line a form, each beginning with the name.
    QStringList lines() const;
    // The forms on one line: "slots list | slots add | slots remove ID".
    QString usage() const;
    // "usage: " and usage(), for a command called the wrong way.
    QString usageText() const;
    UsageError usageError() const;
};

struct Command {
    CommandSyntax syntax;
    CommandFn run;
    // What "COMMAND --help" prints; none: the usage lines and the summary.
    std::function<void(DevtoolContext& ctx)> help = {};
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
    CommandRegistrar(CommandSyntax syntax, CommandFn run, std::function<void(DevtoolContext&)> help = {});
};

// Prints a command's usage lines and summary: what "COMMAND --help" shows.
void printCommandHelp(DevtoolContext& ctx, const Command& command);

} // namespace orbvane::devtool

#define ORBVANE_DEVTOOL_CONCAT_INNER(a, b) a##b
#define ORBVANE_DEVTOOL_CONCAT(a, b) ORBVANE_DEVTOOL_CONCAT_INNER(a, b)
// ORBVANE_DEVTOOL_COMMAND(syntax, function [, help])
#define ORBVANE_DEVTOOL_COMMAND(...)                                                                                   \
    static const ::orbvane::devtool::CommandRegistrar ORBVANE_DEVTOOL_CONCAT(orbvaneDevtoolCommand_,                   \
                                                                             __LINE__)(__VA_ARGS__)
