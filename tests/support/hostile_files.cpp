/*
 * Builds PDF, PNG, web archive, HTML and SVG files in memory, with the arguments setting page
 * size, pixel count, repetition or depth of reuse. The builders share no state and write nothing
 * to disk. The same arguments give the same content, as the only random source has a fixed seed.
 */
#include "tests/support/hostile_files.h"

#include <QBuffer>
#include <QImage>
#include <QList>
#include <QRandomGenerator>

namespace orbvane::test {

QByteArray tallPdf(double width, double height)
{
    // The content is built first because its object must state the exact byte length. Numbers
    // carry six significant digits: 12345.67 is written as 12345.7.
    const QByteArray content = QByteArrayLiteral("0 0 0 rg 0 0 ") + QByteArray::number(width) + ' ' +
                               QByteArray::number(height) + QByteArrayLiteral(" re f");
    const QList<QByteArray> objects{
        QByteArrayLiteral("<< /Type /Catalog /Pages 2 0 R >>"),
        QByteArrayLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        QByteArrayLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ") + QByteArray::number(width) + ' ' +
            QByteArray::number(height) + QByteArrayLiteral("] /Contents 4 0 R >>"),
        QByteArrayLiteral("<< /Length ") + QByteArray::number(content.size()) + QByteArrayLiteral(" >>\nstream\n") +
            content + QByteArrayLiteral("\nendstream"),
    };
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte position of each object. The first is 9, the
        // length of the header line.
        offsets.append(pdf.size());
        pdf +=
            QByteArray::number(i + 1) + QByteArrayLiteral(" 0 obj\n") + objects.at(i) + QByteArrayLiteral("\nendobj\n");
    }
    const qsizetype xref = pdf.size();
    // The count is 5 for four objects, because entry 0 is the head of the free list.
    pdf += QByteArrayLiteral("xref\n0 ") + QByteArray::number(objects.size() + 1) +
           QByteArrayLiteral("\n0000000000 65535 f \n");
    // Each entry must be exactly 20 bytes, so offset 9 becomes "0000000009" and the blank before
    // the line feed has to stay.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + QByteArrayLiteral(" 00000 n \n");
    pdf += QByteArrayLiteral("trailer\n<< /Size ") + QByteArray::number(objects.size() + 1) +
           QByteArrayLiteral(" /Root 1 0 R >>\nstartxref\n") + QByteArray::number(xref) +
           QByteArrayLiteral("\n%%EOF\n");
    return pdf;
}

QByteArray pngPicture(int width, int height, bool noise)
{
    // Both sizes must be positive; otherwise the image is null.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (noise) {
        // Random pixels hardly compress, and the fixed seed repeats the same picture on each run.
        QRandomGenerator random(7);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = random.generate();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray mhtNamingOnePicture(const QByteArray& picture, int references)
{
    QByteArray html("<html><body>");
    for (int i = 0; i < references; ++i)
        html += "<img src=\"a.png\">";
    html += "</body></html>";
    QByteArray out("MIME-Version: 1.0\nContent-Type: multipart/related; boundary=\"B\"\n\n");
    out += "--B\nContent-Type: text/html\n\n" + html + "\n";
    out += "--B\nContent-Type: image/png\nContent-Transfer-Encoding: base64\nContent-Location: a.png\n\n";
    const QByteArray encoded = picture.toBase64();
    // MIME allows at most 76 base64 characters a line: 100 characters become lines of 76 and 24.
    // The picture is stored once, whatever the number of references.
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        out += encoded.mid(at, 76) + '\n';
    out += "--B--\n";
    return out;
}

QByteArray pageWithInlinedPictures(const QByteArray& picture, int count)
{
    // Encoded once but written COUNT times, so the page grows by about 4/3 of the picture's size
    // with each copy.
    const QByteArray uri = "data:image/png;base64," + picture.toBase64();
    QByteArray html("<html><body>");
    for (int i = 0; i < count; ++i)
        html += "<p>picture " + QByteArray::number(i) + "</p><img src=\"" + uri + "\">";
    html += "</body></html>";
    return html;
}

QByteArray svgUseFanOut(int levels, int fanout)
{
    QByteArray svg(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                   R"(width="100" height="100" viewBox="0 0 100 100"><defs>)");
    svg += R"(<g id="l0"><rect width="1" height="1" fill="red"/></g>)";
    // Each level refers only to the one below, so there is no cycle. With 3 levels and a fan-out
    // of 10, 30 <use> elements in the groups stand for 1000 rectangles.
    for (int level = 1; level <= levels; ++level) {
        svg += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < fanout; ++i)
            svg += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        svg += "</g>";
    }
    // Nothing inside <defs> is drawn by itself; this one reference to the top level sets off the
    // whole tree. With 0 levels it draws the single rectangle.
    svg += "</defs><use xlink:href=\"#l" + QByteArray::number(levels) + "\"/></svg>";
    return svg;
}

QByteArray svgLayeredShapes(int levels, int fanout)
{
    QByteArray svg(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                   R"(width="100" height="100" viewBox="0 0 100 100">)");
    svg += R"(<g id="l0"><circle cx="50" cy="50" r="40" stroke="blue" stroke-width="3" fill="red" )"
           R"(opacity="0.5"/></g>)";
    // There is no <defs> here, so each layer is also drawn in its own right: 2 levels with a
    // fan-out of 10 give 1 + 10 + 100 circles. Opacity on a group applies to its combined picture,
    // so a renderer has to compose the group before blending it.
    for (int level = 1; level <= levels; ++level) {
        svg += "<g id=\"l" + QByteArray::number(level) + "\" opacity=\"0.9\">";
        for (int i = 0; i < fanout; ++i)
            svg += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        svg += "</g>";
    }
    svg += "</svg>";
    return svg;
}

} // namespace orbvane::test
