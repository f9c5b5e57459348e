/*
 * Turns the ignore file of a root into rules and tests relative paths against them. parse() hands
 * the text to parseInto(), which follows includes recursively and passes each pattern line to
 * compileLine(); that builds one Rule from several anchored regular expressions made by
 * translateGlob(). ignored() then walks the rules in file order and the first match decides. The
 * rules sit behind a shared pointer to const, so copies of the object share them.
 */
#include "core/files/st_ignore.h"

#include "core/files/file_stat.h"

#include <QFile>
#include <QStringDecoder>

namespace orbvane {
namespace {

std::optional<QString> readUtf8File(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the file an error instead of holding it
    // back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool startsWithPrefix(const QString& s, qsizetype at, QLatin1StringView prefix)
{
    return QStringView(s).mid(at).startsWith(prefix);
}

} // namespace

// An empty list rather than a null pointer, because ignored() dereferences it without a check.
StIgnore::StIgnore() : _rules(std::make_shared<const std::vector<Rule>>()) {}

StIgnore::StIgnore(std::vector<Rule> rules) : _rules(std::make_shared<const std::vector<Rule>>(std::move(rules))) {}

const StIgnore& StIgnore::empty()
{
    static const StIgnore kEmpty;
    return kEmpty;
}

QString StIgnore::pathInRoot(const QString& root, const QString& name)
{
    if (root.isEmpty())
        return name;
    if (root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\')))
        return root + name;
    return root + QLatin1Char('/') + name;
}

std::optional<qint64> StIgnore::mtimeMsOfRoot(const QString& root)
{
    const auto st = statPath(pathInRoot(root, QStringLiteral(".stignore")));
    if (!st)
        return std::nullopt;
    return st->mtimeMs;
}

StIgnore StIgnore::loadFromRoot(const QString& root)
{
    const auto text = readUtf8File(pathInRoot(root, QStringLiteral(".stignore")));
    if (!text)
        return empty();
    return parse(*text, root);
}

StIgnore StIgnore::parse(const QString& text, const QString& root)
{
    std::vector<Rule> rules;
    // The root's own file counts as read, so an include cycle back to it ends.
    QSet<QString> included{pathInRoot(root, QStringLiteral(".stignore"))};
    // One invalid pattern in the root's own file discards all rules, including those already
    // compiled.
    if (!parseInto(text, root, rules, included))
        return empty();
    return StIgnore(std::move(rules));
}

bool StIgnore::parseInto(const QString& text, const QString& root, std::vector<Rule>& rules, QSet<QString>& included)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        // Trimming serves only this test: a pattern keeps its leading and trailing spaces.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1String("//")))
            continue;
        // Only this exact prefix is special, so a line such as "#notes" is an ordinary pattern.
        if (line.startsWith(QLatin1String("#include "))) {
            const QString name = line.mid(9).trimmed();
            if (name.isEmpty())
                continue;
            // Names are resolved against the root, even when the including file lies in a
            // subfolder.
            const QString path = pathInRoot(root, name);
            // Paths are compared as text. A repeated include adds nothing, whether it closes a
            // cycle or merely names the same file twice.
            if (included.contains(path))
                continue;
            included.insert(path);
            // A bad pattern inside an included file ends only that file.
            if (const auto includedText = readUtf8File(path))
                parseInto(*includedText, root, rules, included);
            continue;
        }
        // Rules added before the bad line stay in `rules`; for an included file they remain in
        // force.
        if (compileLine(line, rules) == LineResult::Invalid)
            return false;
    }
    return true;
}

StIgnore::LineResult StIgnore::compileLine(const QString& line, std::vector<Rule>& rules)
{
    bool negated = false;
    bool caseInsensitive = false;
    qsizetype at = 0;
    // Prefixes may come in any order and repeat: "!(?i)a" equals "(?i)!a", and "!!" cancels out.
    // "(?d)" and "(?p)" are accepted but change nothing here.
    while (true) {
        if (startsWithPrefix(line, at, QLatin1StringView("!"))) {
            negated = !negated;
            at += 1;
        } else if (startsWithPrefix(line, at, QLatin1StringView("(?i)"))) {
            caseInsensitive = true;
            at += 4;
        } else if (startsWithPrefix(line, at, QLatin1StringView("(?d)")) ||
                   startsWithPrefix(line, at, QLatin1StringView("(?p)"))) {
            at += 4;
        } else {
            break;
        }
    }
    const QString rest = line.mid(at);
    if (rest.isEmpty())
        return LineResult::Skipped;
    QStringList globs;
    if (rest.startsWith(QLatin1Char('/'))) {
        const QString p = rest.mid(1);
        if (p.isEmpty())
            return LineResult::Skipped;
        // "/build" covers "build" and "build/a", but neither "src/build" nor "builder".
        globs = {p, p + QStringLiteral("/**")};
    } else {
        globs = {rest, QStringLiteral("**/") + rest, rest + QStringLiteral("/**"),
                 QStringLiteral("**/") + rest + QStringLiteral("/**")};
    }
    Rule rule;
    rule.negated = negated;
    // A file name may contain a line break, which "**" has to cross as well.
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    for (const QString& glob : std::as_const(globs)) {
        QRegularExpression re(QLatin1Char('^') + translateGlob(glob) + QLatin1Char('$'), options);
        if (!re.isValid())
            return LineResult::Invalid;
        re.optimize();
        rule.patterns.push_back(std::move(re));
    }
    // Reached only when every glob compiled, so an invalid line never leaves half a rule behind.
    rules.push_back(std::move(rule));
    return LineResult::Added;
}

QString StIgnore::translateGlob(const QString& glob)
{
    static const QString kSpecial = QStringLiteral("\\^$.|?*+()[]{}");
    QString out;
    qsizetype i = 0;
    const qsizetype n = glob.size();
    while (i < n) {
        const QChar c = glob[i];
        if (c == QLatin1Char('*')) {
            // The double star must be tested first: it crosses slashes, while "a*c" matches "abc"
            // but not "a/c".
            if (i + 1 < n && glob[i + 1] == QLatin1Char('*')) {
                out += QStringLiteral(".*");
                i += 2;
            } else {
                out += QStringLiteral("[^/]*");
                i += 1;
            }
            continue;
        }
        if (c == QLatin1Char('?')) {
            out += QStringLiteral("[^/]");
            i += 1;
            continue;
        }
        if (c == QLatin1Char('[')) {
            // The class ends at the first "]" and its body goes to the regular expression as
            // written, except that "[!ab]" becomes "[^ab]". A body like "z-a" then fails to
            // compile and makes the line Invalid. Without a closing bracket, "[" is a plain
            // character.
            const qsizetype close = glob.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) {
                out += QStringLiteral("\\[");
                i += 1;
                continue;
            }
            QString body = glob.mid(i + 1, close - i - 1);
            if (body.startsWith(QLatin1Char('!')))
                body[0] = QLatin1Char('^');
            out += QLatin1Char('[') + body + QLatin1Char(']');
            i = close + 1;
            continue;
        }
        // "{a,b*}" becomes "(?:a|b[^/]*)"; the group keeps the alternatives inside the outer
        // anchors. The first "}" closes it, and an unclosed "{" is literal.
        if (c == QLatin1Char('{')) {
            const qsizetype close = glob.indexOf(QLatin1Char('}'), i + 1);
            if (close < 0) {
                out += QStringLiteral("\\{");
                i += 1;
                continue;
            }
            QStringList alternatives;
            const QStringList parts = glob.mid(i + 1, close - i - 1).split(QLatin1Char(','));
            for (const QString& part : parts)
                alternatives.append(translateGlob(part));
            out += QStringLiteral("(?:") + alternatives.join(QLatin1Char('|')) + QLatin1Char(')');
            i = close + 1;
            continue;
        }
        // "a.b" becomes "a\.b". A backslash is literal too, so it can't escape a wildcard.
        if (kSpecial.contains(c))
            out += QLatin1Char('\\');
        out += c;
        i += 1;
    }
    return out;
}

bool StIgnore::ignored(const QString& relativePath) const
{
    // Exceptions must precede what they except: with "!keep.txt" before "*.txt", "keep.txt" stays
    // and "a.txt" is ignored; in reverse order both are ignored.
    for (const Rule& rule : *_rules) {
        for (const QRegularExpression& re : rule.patterns) {
            const auto match = re.match(relativePath);
            // "$" also matches before a final line break, so the length check keeps the pattern
            // "foo" from matching a name that is "foo" plus a line break.
            if (match.hasMatch() && match.capturedLength(0) == relativePath.size())
                return !rule.negated;
        }
    }
    return false;
}

} // namespace orbvane
