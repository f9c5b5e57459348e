#pragma once

#include <QString>
#include <QStringList>

class QFont;
class QFontMetrics;
class QLabel;

namespace orbvane {

// How a file or folder name is drawn in a line of either direction. The
// name keeps its own direction: it goes into a first-strong isolate, so a
// Latin name in a right-to-left line is not reordered ("report-2026-final"
// stays so) and starts where the line starts, by its icon. A name that does
// not fit is cut at its logical end, with the ellipsis inside the isolate,
// after the last letter shown.
class FileNameText {
public:
    // NAME isolated: the form a name takes wherever it goes, a line of its
    // own or a sentence of the catalogue ("Delete “NAME”?"), whose words
    // then keep their order and direction around it. Any name a person
    // gave goes so, a server's, a device's or a connection's as well.
    static QString isolated(const QString& name);
    // PATH isolated left to right: its folders read from the root on,
    // whatever their script ("/home/me/تقارير/2026" keeps its order).
    static QString isolatedPath(const QString& path);
    // NAME on one line of WIDTH.
    static QString elided(const QString& name, const QFontMetrics& metrics, int width);
    // NAME on at most LINES lines of WIDTH, broken between words or else
    // anywhere, the last line cut as above; each line is isolated on its own.
    static QStringList wrapped(const QString& name, const QFont& font, int width, int lines);
    // NAME, isolated, as LABEL's text, which lines up with the label's
    // layout direction. A screen reader gets the bare name.
    static void setLabelText(QLabel& label, const QString& name);
    // PATH, isolated as above, as LABEL's text; a screen reader gets the
    // bare path.
    static void setLabelPath(QLabel& label, const QString& path);
};

} // namespace orbvane
