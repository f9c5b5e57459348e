#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace orbvane {

// The content type of a file by the extension of its name (the text after
// the last ".", any case); "application/octet-stream" when unknown.
QByteArray contentTypeForName(const QString& name);
// The same for a name in UTF-8, without making a QString for the usual
// ASCII extension: listings ask it once per entry.
QByteArray contentTypeForUtf8Name(QByteArrayView name);

} // namespace orbvane
