#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace orbvane {

// The content type of a file by the extension of its name (the text after
// the last ".", any case); "application/octet-stream" when unknown.
QByteArray contentTypeForName(const QString& name);
// The same for a name in UTF-8, as a view of static text: listings ask once
// per entry, from several threads, and neither a QString nor a shared
// QByteArray's reference count may stand in their way.
QByteArrayView contentTypeForUtf8Name(QByteArrayView name);

} // namespace orbvane
