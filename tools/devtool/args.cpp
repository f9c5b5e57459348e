#include "tools/devtool/args.h"

#include "tools/devtool/devtool_context.h"

#include <algorithm>

namespace orbvane::devtool {
namespace {

const ArgOption* find(const ArgTable& table, const QString& name)
{
    const auto it = std::find_if(table.begin(), table.end(), [&](const ArgOption& o) { return o.name == name; });
    return it == table.end() ? nullptr : &*it;
}

bool looksLikeOption(const QString& word)
{
    return word.startsWith(QLatin1String("--"));
}

QString usageOf(const ArgOption& option)
{
    QString text = option.name;
    if (option.kind == ArgKind::rest)
        return QStringLiteral("[%1 %2]").arg(option.name, option.meta);
    if (option.kind != ArgKind::flag)
        text += QLatin1Char(' ') + option.meta;
    if (!option.required)
        text = QLatin1Char('[') + text + QLatin1Char(']');
    if (option.kind == ArgKind::list || option.kind == ArgKind::many)
        text += QLatin1String("...");
    return text;
}

// "--a", "--a and --b", "--a, --b and --c"
QString spokenList(const QStringList& names)
{
    if (names.size() < 2)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QLatin1String(", ")) + QLatin1String(" and ") + names.last();
}

} // namespace

Args Args::parse(const QStringList& words, const ArgTable& table, Order order)
{
    Args args;
    args._table = table;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        const bool optionsOver = order == Order::optionsFirst && !args._words.isEmpty();
        if (optionsOver || !looksLikeOption(word)) {
            args._words.append(word);
            continue;
        }
        const ArgOption* option = find(table, word);
        if (!option && order == Order::mixedLoose) {
            args._words.append(word);
            continue;
        }
        if (!option)
            throw UsageError(QStringLiteral("unknown option %1").arg(word).toStdString());
        switch (option->kind) {
        case ArgKind::flag:
            if (!args._flags.contains(word))
                args._flags.append(word);
            args._given.append({word, QString()});
            break;
        case ArgKind::rest:
            args._values[word] = words.mid(i + 1);
            args._given.append({word, words.mid(i + 1).join(QLatin1Char(' '))});
            i = words.size();
            break;
        case ArgKind::many: {
            QStringList taken;
            while (i + 1 < words.size() && !looksLikeOption(words[i + 1]))
                taken.append(words[++i]);
            if (taken.isEmpty())
                throw UsageError(QStringLiteral("%1 needs a value").arg(word).toStdString());
            args._values[word].append(taken);
            args._given.append({word, taken.join(QLatin1Char(' '))});
            break;
        }
        case ArgKind::value:
        case ArgKind::list:
            if (i + 1 >= words.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(word).toStdString());
            if (option->kind == ArgKind::value)
                args._values[word] = QStringList{words[++i]};
            else
                args._values[word].append(words[++i]);
            args._given.append({word, words[i]});
            break;
        }
    }
    return args;
}

QString Args::usage(const ArgTable& table)
{
    QStringList parts;
    for (const ArgOption& option : table)
        parts.append(usageOf(option));
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> Args::optional(const QString& name) const
{
    const auto it = _values.find(name);
    if (it == _values.end())
        return std::nullopt;
    return it->join(QLatin1Char(' '));
}

QString Args::value(const QString& name, const QString& otherwise) const
{
    return optional(name).value_or(otherwise);
}

QString Args::required(const QString& name, const QString& message) const
{
    const auto found = optional(name);
    if (!found)
        throw UsageError(message.toStdString());
    return *found;
}

void Args::requireMarked(const QString& who) const
{
    QStringList needed;
    bool missing = false;
    for (const ArgOption& option : _table) {
        if (!option.required)
            continue;
        needed.append(option.name);
        missing = missing || !has(option.name);
    }
    if (missing)
        throw UsageError(QStringLiteral("%1 needs %2").arg(who, spokenList(needed)).toStdString());
}

qint64 Args::number(const QString& name, qint64 otherwise) const
{
    const auto text = optional(name);
    if (!text)
        return otherwise;
    bool ok = false;
    const qint64 parsed = text->toLongLong(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 needs a number").arg(name).toStdString());
    return parsed;
}

} // namespace orbvane::devtool
