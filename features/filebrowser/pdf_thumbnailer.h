#pragma once

#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace orbvane {

class Executors;

// First-page pictures of PDF files for the file manager's tiles: page 1
// rendered 260 px wide (as tall as the page's aspect gives, at most four
// widths; a taller page is narrower) on white, kept
// as a JPEG file that the tile's thumbnail reads. Rendered once per path
// off the event loop, until reset().
class PdfThumbnailer : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kMaxHeightPerWidth = 4;

    explicit PdfThumbnailer(Executors& executors, QObject* parent = nullptr);

    // The picture's file when it is rendered; otherwise empty, and the
    // rendering starts (once) and ends with ready(path).
    QString thumbnailFor(const QString& path);
    // Forgets every picture (the slot changed).
    void reset();
    // Whether a rendering has not ended yet.
    bool isRendering() const { return _rendering > 0; }

    // The picture's size for a page of PAGE points: within WIDTH by
    // kMaxHeightPerWidth widths, the page's aspect kept, at least 1 x 1.
    static QSize thumbnailSize(const QSizeF& page, int width = kWidth);
    // Renders PATH's first page as JPEG bytes; empty on any failure.
    static QByteArray render(const QString& path, int width = kWidth);

signals:
    void ready(const QString& path);

private:
    Executors& _executors;
    QTemporaryDir _folder;
    // Path → picture file; empty while rendering or after a failure.
    QHash<QString, QString> _files;
    quint64 _generation = 0;
    int _rendering = 0;
};

} // namespace orbvane
