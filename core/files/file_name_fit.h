#pragma once

#include <QString>

namespace orbvane {

// Names made from other names (a trash item's stamp, a conflict copy's
// device mark) must still fit the file system's limit on one name: the
// longer the insert, the more of the stem goes, never the insert or the
// extension, so that the result still tells what it is and where it came
// from.
class FileNameFit {
public:
    // The limit of one name (not a path) on the file systems we run on.
    static constexpr qsizetype kMaxNameBytes = 255;

    // NAME with INSERT before its extension (from its last "." when that is
    // not its first character; otherwise at the end), its stem cut at a
    // character boundary so that the result takes at most MAX_BYTES in
    // UTF-8. An extension too long to keep a character of the stem counts
    // as part of the stem.
    static QString withInsert(const QString& name, const QString& insert, qsizetype maxBytes = kMaxNameBytes);

    // Where a file is written before it takes PATH's place: PATH and
    // ".part" while that still fits one name, else a hidden upload file of
    // the same folder (a cut name could meet another cut name).
    static QString partPathFor(const QString& path);

    // The longest start of TEXT that takes at most MAX_BYTES in UTF-8,
    // without splitting a character.
    static QString cutToBytes(const QString& text, qsizetype maxBytes);
};

} // namespace orbvane
