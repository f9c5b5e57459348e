#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace orbvane::test {

// The message catalogue's files as they stand in the source tree
// (l10n/catalogue), for tests that check what translators wrote.
class CatalogueFolder {
public:
    // The file's bytes; empty when it cannot be read.
    static QByteArray bytes(const QString& name);
    // The file's JSON object; empty when it cannot be read or parsed.
    static QJsonObject object(const QString& name);
};

} // namespace orbvane::test
