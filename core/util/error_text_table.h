#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace orbvane {

// The failure texts one area shows the user, one row per kind of failure:
// a screen maps a failure's kind to words of its own and shows the row's
// text where it maps none. A text holds %1, %2, ... where the thrower puts
// its details. Every kind of the area has its row.
template <typename Kind>
class ErrorTextTable {
public:
    struct Row {
        Kind kind;
        // UTF-8.
        const char* text;
    };

    ErrorTextTable(std::initializer_list<Row> rows) : _rows(rows) {}

    QString text(Kind kind) const
    {
        for (const Row& row : _rows) {
            if (row.kind == kind)
                return QString::fromUtf8(row.text);
        }
        return {};
    }

    // The text with each %N replaced by details[N - 1], in one pass (a
    // detail holding "%2" stays as it is).
    QString text(Kind kind, const QStringList& details) const
    {
        const QString pattern = text(kind);
        QString out;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const qsizetype n = i + 1 < pattern.size() ? pattern[i + 1].digitValue() : -1;
            if (pattern[i] == u'%' && n >= 1 && n <= details.size()) {
                out += details[n - 1];
                ++i;
            } else {
                out += pattern[i];
            }
        }
        return out;
    }

    const std::vector<Row>& rows() const { return _rows; }

private:
    std::vector<Row> _rows;
};

} // namespace orbvane
