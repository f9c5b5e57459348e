#pragma once

#include <QString>

#include <exception>
#include <string>

namespace orbvane {

// A slot was asked to serve a folder that equals, holds or lies inside the
// root of another slot on this device.
class FolderRootConflict : public std::exception {
public:
    explicit FolderRootConflict(QString otherRoot);

    // The other slot's root, normalised.
    const QString& otherRoot() const { return _otherRoot; }
    // "FolderRootConflict(" + otherRoot + ")".
    QString toString() const;
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _otherRoot;
    std::string _what;
};

} // namespace orbvane
