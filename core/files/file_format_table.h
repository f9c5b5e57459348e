#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

// The type a dragged file is offered as, per desktop: the macOS type
// identifiers (the first is the one offered there), the MIME types (what
// this desktop offers) and, for a few, the Windows clipboard format names.
struct FileFormat {
    // The table's key the name fell on; empty for the generic data row.
    QString key;
    QStringList macIdentifiers;
    QStringList mimeTypes;
    QStringList windowsFormats;
    friend bool operator==(const FileFormat&, const FileFormat&) = default;
};

// The key of NAME: the text after its last ".", lower-cased, when that dot
// is not the first character; else empty.
QString fileFormatKey(const QString& name);
// The row of NAME's key; the generic data row ("public.data",
// "application/octet-stream", key empty) for a key the table lacks.
FileFormat fileFormatFor(const QString& name);
// Every key of the table, in table order (63).
QStringList fileFormatKeys();

} // namespace orbvane
