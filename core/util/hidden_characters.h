#pragma once

#include <QString>
#include <QStringView>

namespace orbvane {

// Text from outside (a page title, a remote file name, a place name) that
// is shown or becomes a file name must read as what it is. Control
// characters break lines and fields, and the bidirectional embeddings,
// overrides and isolates (U+202A–U+202E, U+2066–U+2069) reorder what
// follows them: "report\u202Efdp.exe" shows as "reportexe.pdf". TEXT with
// each such character replaced by REPLACEMENT (by default dropped).
QString withoutHiddenCharacters(const QString& text, QStringView replacement = {});

} // namespace orbvane
