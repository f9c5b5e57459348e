/*
 * Locates catalogue files relative to the tests' l10n folder and adds JSON parsing on top of the
 * raw read.
 */
#include "tests/l10n/catalogue_folder.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace orbvane::test {

QByteArray CatalogueFolder::bytes(const QString& name)
{
    const QDir tests = QDir(QString::fromStdString(orbvane::test::testsDir() + "/l10n"));
    QFile file(tests.filePath(QStringLiteral("../../l10n/catalogue/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QJsonObject CatalogueFolder::object(const QString& name)
{
    // Empty bytes parse to a null document, whose object() is empty.
    return QJsonDocument::fromJson(bytes(name)).object();
}

} // namespace orbvane::test
