/*
 * Orders version texts by turning each into a list of numbers and comparing the lists position by
 * position.
 */
#include "core/network/version_order.h"

#include <QList>
#include <QRegularExpression>

namespace orbvane {

namespace {

QList<qint64> versionNumbers(const QString& version)
{
    static const QRegularExpression kSeparators(QStringLiteral("[.+-]"));
    QList<qint64> numbers;
    for (const QString& piece : version.trimmed().split(kSeparators)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        // Text pieces count as 0: "1.2.0-rc1" gives 1, 2, 0, 0 and so ranks equal to "1.2.0".
        numbers.append(ok ? number : 0);
    }
    return numbers;
}

} // namespace

bool isNewerVersion(const QString& candidate, const QString& current)
{
    if (candidate.trimmed().isEmpty() || current.trimmed().isEmpty())
        return false;
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    // Compares as numbers, so "1.10" beats "1.9"; padding with 0 makes "1.2" equal "1.2.0".
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace orbvane
