#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace orbvane::devtool {

// How an option takes its words.
enum class ArgKind {
    flag,  // --readonly: no value
    value, // --root DIR: one value; given twice, the last counts
    list,  // --peer URL: one value, any number of times
    many,  // --own IP...: the words after it up to the next option, at least one
    rest,  // --do COMMAND [ARGS...]: every word after it
};

// One option of a command: its name, kind, the placeholder its value shows
// in the usage text, and whether the command needs it.
struct ArgOption {
    QString name;
    ArgKind kind = ArgKind::flag;
    QString meta = {};
    bool required = false;
};

using ArgTable = QList<ArgOption>;

// A command's words read against the table of its options: the options
// with their values, and the other words in order. The same table gives
// the usage text, so the two never drift apart.
//
//   const ArgTable options{{"--root", ArgKind::value, "DIR", true}, {"--readonly", ArgKind::flag}};
//   const Args args = Args::parse(words, options);
//   args.required("--root"); args.flag("--readonly"); args.words();
class Args {
public:
    // Where the options may stand.
    enum class Order {
        mixed,        // anywhere among the words
        optionsFirst, // before the first word; everything from there on is a word
        mixedLoose,   // anywhere; a word that names no option is an ordinary word
    };

    // Throws UsageError for an unknown option ("unknown option --x") or an
    // option without its value ("--root needs a value"). A lone "-" is a word.
    static Args parse(const QStringList& words, const ArgTable& table, Order order = Order::mixed);
    // The options of TABLE as a usage text: "--root DIR [--port N] [--readonly] --peer URL... [--ice ADDR]...".
    static QString usage(const ArgTable& table);

    bool has(const QString& name) const { return _values.contains(name) || _flags.contains(name); }
    bool flag(const QString& name) const { return _flags.contains(name); }
    // The value of a value option (the words of a rest option, joined by
    // blanks), or nothing.
    std::optional<QString> optional(const QString& name) const;
    // The value, or OTHERWISE when the option is absent.
    QString value(const QString& name, const QString& otherwise = {}) const;
    // The value; throws UsageError(MESSAGE) when the option is absent.
    QString required(const QString& name, const QString& message) const;
    // Throws UsageError("WHO needs --a, --b and --c") when any option the
    // table marks required is absent.
    void requireMarked(const QString& who) const;
    // Every value of a list or many option, or the words of a rest option.
    QStringList list(const QString& name) const { return _values.value(name); }
    // The value as a whole number, OTHERWISE when absent; throws
    // UsageError("--port needs a number") for anything else.
    qint64 number(const QString& name, qint64 otherwise) const;
    // The words that are not options, in order.
    const QStringList& words() const { return _words; }
    // Every option as given, in order, with its value (empty for a flag,
    // the words joined by blanks for a many or rest option): for commands
    // whose options are steps that run in the order written.
    const QList<std::pair<QString, QString>>& given() const { return _given; }

private:
    ArgTable _table;
    QMap<QString, QStringList> _values;
    QStringList _flags;
    QStringList _words;
    QList<std::pair<QString, QString>> _given;
};

} // namespace orbvane::devtool
