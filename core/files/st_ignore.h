#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orbvane {

// The user's ignore rules from ".stignore" at the top of a shared root.
// A rule set is immutable and cheap to copy; the first rule whose pattern
// matches a whole relative path decides ("!" rules keep a path).
class StIgnore {
public:
    StIgnore();

    static const StIgnore& empty();
    // The root's ".stignore", or the empty set when it is missing, unreadable,
    // not UTF-8 or holds a pattern that is not a valid expression.
    static StIgnore loadFromRoot(const QString& root);
    static StIgnore parse(const QString& text, const QString& root);
    // Modification time of the root's ".stignore"; none when missing.
    static std::optional<qint64> mtimeMsOfRoot(const QString& root);
    // The root, "/" unless it already ends with a separator, then the name.
    static QString pathInRoot(const QString& root, const QString& name);
    // The regular expression body of one glob.
    static QString translateGlob(const QString& glob);

    bool ignored(const QString& relativePath) const;
    bool isEmpty() const { return _rules->empty(); }
    qsizetype ruleCount() const { return qsizetype(_rules->size()); }

private:
    struct Rule {
        bool negated = false;
        std::vector<QRegularExpression> patterns;
    };
    enum class LineResult { Skipped, Added, Invalid };

    static LineResult compileLine(const QString& line, std::vector<Rule>& rules);
    static bool parseInto(const QString& text, const QString& root, std::vector<Rule>& rules, QSet<QString>& included);
    explicit StIgnore(std::vector<Rule> rules);

    std::shared_ptr<const std::vector<Rule>> _rules;
};

} // namespace orbvane
