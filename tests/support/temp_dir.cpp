/*
 * Puts test files below a uniquely named folder under the system's temporary path and turns each
 * failure into an exception, so a test stops at a broken setup.
 */
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace orbvane::test {

TempDir::TempDir() : _dir(QDir::tempPath() + QStringLiteral("/orbvane-test-XXXXXX"))
{
    if (!_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::write(const QString& relativePath, const QByteArray& data) const
{
    const auto path = filePath(relativePath);
    // Opening a file does not create its missing parents: "a/b.json" needs the folder "a" first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QByteArray TempDir::read(const QString& relativePath) const
{
    QFile file(filePath(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + relativePath.toStdString());
    return file.readAll();
}

} // namespace orbvane::test
