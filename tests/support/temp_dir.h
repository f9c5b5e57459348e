#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace orbvane::test {

// A fresh folder removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    QString path() const { return _dir.path(); }
    QString filePath(const QString& name) const { return _dir.filePath(name); }
    // Writes a file below the folder, creating its parent folders.
    QString write(const QString& relativePath, const QByteArray& data) const;
    QByteArray read(const QString& relativePath) const;

private:
    QTemporaryDir _dir;
};

} // namespace orbvane::test
