#pragma once

#include <QByteArray>
#include <QString>

namespace orbvane {

// The content type of a file by the extension of its name (the text after
// the last ".", any case); "application/octet-stream" when unknown.
QByteArray contentTypeForName(const QString& name);

} // namespace orbvane
