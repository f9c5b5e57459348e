#include "features/widgets/file_name_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>

namespace orbvane {
namespace {

constexpr QChar kLeftToRightIsolate(0x2066);
constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);
constexpr QChar kLeftToRightMark(0x200E);
constexpr QChar kRightToLeftMark(0x200F);

// ISOLATED as LABEL's plain text. A label takes its text's direction from
// the first strong letter outside isolates, and there is none: a mark of
// the label's own direction leads.
void setIsolatedLabelText(QLabel& label, const QString& isolated, const QString& spoken)
{
    label.setTextFormat(Qt::PlainText);
    const QChar mark = label.layoutDirection() == Qt::RightToLeft ? kRightToLeftMark : kLeftToRightMark;
    label.setText(mark + isolated);
    label.setAccessibleName(spoken);
}

} // namespace

QString FileNameText::isolated(const QString& name)
{
    return kFirstStrongIsolate + name + kPopDirectionalIsolate;
}

QString FileNameText::elided(const QString& name, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(name) <= width)
        return isolated(name);
    // Elided before it is isolated: the ellipsis then follows the name's
    // last letter in the name's own direction.
    return isolated(metrics.elidedText(name, Qt::ElideRight, width));
}

QString FileNameText::isolatedPath(const QString& path)
{
    return kLeftToRightIsolate + path + kPopDirectionalIsolate;
}

void FileNameText::setLabelText(QLabel& label, const QString& name)
{
    setIsolatedLabelText(label, isolated(name), name);
}

void FileNameText::setLabelPath(QLabel& label, const QString& path)
{
    setIsolatedLabelText(label, isolatedPath(path), path);
}

QStringList FileNameText::wrapped(const QString& name, const QFont& font, int width, int lines)
{
    QStringList result;
    QTextLayout layout(name, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (result.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (result.size() == lines - 1) {
            result.append(elided(name.mid(line.textStart()).trimmed(), QFontMetrics(font), width));
            break;
        }
        // The space a line breaks at would stand at the isolate's far end.
        result.append(isolated(name.mid(line.textStart(), line.textLength()).trimmed()));
    }
    layout.endLayout();
    return result;
}

} // namespace orbvane
