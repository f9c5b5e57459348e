// orbvane-bench-viewer-hostile-files DIR [--devtool PATH]: writes the
// hostile inputs of the file viewers into DIR (a PDF page 1 x 14400 pt, a
// web archive naming one picture 4,000 times, a page of 40 inlined
// pictures that decode to 64 MB each, an SVG of nested <use> fan-out, a
// tar.gz of 4,000 entries with 256 KiB names, a legitimate photo, PDF and
// SVG), then runs the devtool's viewer command on each under
// /usr/bin/time -v and prints one line per case: peak memory (MB), wall
// time (s) and what the command printed. Then the window's thread: how long
// showing each prepared page takes on it (the web page view laying out the
// page, the PDF page laid out and painted, the SVG page painted, an
// archive's folder of a 100,000-entry listing shown). Goals: every case
// below 300 MB over the devtool's resting memory (the "rest" line), no
// stall of the window's thread over 200 ms.
#include "core/concurrency/executors.h"
#include "core/i18n/locale_tag.h"
#include "core/util/wait_for_task.h"
#include "features/filebrowser/html_doc_view.h"
#include "features/viewers/archive_browser_model.h"
#include "features/viewers/html_doc_loader.h"
#include "features/viewers/pdf_page_view.h"
#include "features/viewers/svg_picture.h"
#include "features/viewers/zoomable_canvas.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/hostile_files.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A tar.gz of `entries` empty files, the i-th named nameOf(i).
bool writeEmptyEntries(const QString& path, int entries, const std::function<QByteArray(int)>& nameOf)
{
    archive* out = archive_write_new();
    archive_write_set_format_pax_restricted(out);
    archive_write_add_filter_gzip(out);
    if (archive_write_open_filename(out, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (int i = 0; i < entries; ++i) {
        archive_entry* entry = archive_entry_new();
        const QByteArray name = nameOf(i);
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, 0);
        archive_write_header(out, entry);
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
    return true;
}

bool writeLongNames(const QString& path, int entries, int nameBytes)
{
    return writeEmptyEntries(path, entries,
                             [nameBytes](int i) { return QByteArray::number(i) + '/' + QByteArray(nameBytes, 'n'); });
}

// N small entries in 50 folders: a large legitimate listing.
bool writeManyEntries(const QString& path, int entries)
{
    return writeEmptyEntries(path, entries, [](int i) {
        return "dir" + QByteArray::number(i % 50) + "/file" + QByteArray::number(i) + ".txt";
    });
}

struct Case {
    const char* name;
    QStringList args;
};

void run(const QString& devtool, const Case& c)
{
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/time"));
    process.setArguments(QStringList{QStringLiteral("-v"), devtool} + c.args);
    process.start();
    process.waitForFinished(-1);
    const QString report = QString::fromUtf8(process.readAllStandardError());
    static const QRegularExpression rss(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    static const QRegularExpression wall(QStringLiteral("Elapsed \\(wall clock\\) time \\([^)]*\\): (\\S+)"));
    const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed().left(120);
    std::printf("%-14s %8.1f MB  %8s  %s\n", c.name, rss.match(report).captured(1).toDouble() / 1024.0,
                qPrintable(wall.match(report).captured(1)), qPrintable(out));
}

double msOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

void stall(const char* name, double ms)
{
    std::printf("%-14s window's thread %8.1f ms\n", name, ms);
}

void measureStalls(const QDir& dir)
{
    const auto at = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    const orbvane::AppLocalizations texts = orbvane::lookupAppLocalizations(orbvane::LocaleTag::parse(u"en"));
    for (const char* name : {"repeated.mht", "inlined.html"}) {
        // Read and decoded off the window's thread, as the viewer does.
        std::optional<orbvane::HtmlDocContent> content = orbvane::loadLocalHtmlContent(at(name));
        // The same page without its pictures: what laying the HTML out
        // costs whatever the pictures.
        orbvane::HtmlDocContent bare{content ? content->html : QString(), {}, {}};
        for (auto* page : {&*content, &bare}) {
            orbvane::HtmlDocView view;
            view.resize(1000, 700);
            view.show();
            // Built off the window's thread too, as the viewer does.
            orbvane::buildHtmlDocument(*page, view.document()->defaultStyleSheet(), view.document()->defaultFont());
            stall(page == &bare ? qPrintable(QLatin1String(name) + QLatin1String(" bare")) : name, msOf([&] {
                      view.showContent(*page);
                      view.grab();
                  }));
        }
    }
    {
        orbvane::PdfPageView* view = nullptr;
        stall("tall.pdf", msOf([&] {
                  view = new orbvane::PdfPageView(at("tall.pdf"), texts);
                  view->resize(1000, 700);
                  view->show();
                  view->grab();
              }));
        delete view;
    }
    {
        orbvane::Executors executors;
        const QImage picture = orbvane::waitForTask(orbvane::drawSvgFileWithin(executors, at("icon.svg")));
        orbvane::ZoomableCanvas canvas(texts, {});
        canvas.resize(1000, 700);
        canvas.show();
        stall("icon.svg", msOf([&] {
                  canvas.setVectorPicture(picture);
                  canvas.grab();
              }));
    }
    {
        const QString path = at("many.tar.gz");
        writeManyEntries(path, 100'000);
        orbvane::Executors executors;
        orbvane::ArchiveBrowserModel model(path, QStringLiteral("many.tar.gz"), dir.path(), executors, texts);
        orbvane::waitForTask(model.load());
        stall("archive folder", msOf([&] { model.enter(QStringLiteral("dir7")); }));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: orbvane-bench-viewer-hostile-files DIR [--devtool PATH]\n");
        return 2;
    }
    const QDir dir(args.at(1));
    dir.mkpath(QStringLiteral("."));
    const auto at = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    using namespace orbvane::test;
    const bool written =
        writeFile(at("tall.pdf"), tallPdf(1, 14400)) && writeFile(at("a4.pdf"), tallPdf(595, 842)) &&
        writeFile(at("repeated.mht"), mhtNamingOnePicture(pngPicture(300, 300, true), 4000)) &&
        writeFile(at("inlined.html"), pageWithInlinedPictures(pngPicture(4000, 4000, false), 40)) &&
        writeFile(at("fanout.svg"), svgUseFanOut(7, 10)) && writeFile(at("layered.svg"), svgLayeredShapes(4, 10)) &&
        writeFile(at("icon.svg"), svgUseFanOut(2, 10)) && writeLongNames(at("longnames.tar.gz"), 4000, 256 * 1024);
    if (!written) {
        std::fprintf(stderr, "cannot write into %s\n", qPrintable(dir.path()));
        return 1;
    }
    const qsizetype option = args.indexOf(QStringLiteral("--devtool"));
    if (option < 0 || option + 1 >= args.size()) {
        measureStalls(dir);
        return 0;
    }
    const QString devtool = args.at(option + 1);
    const Case cases[] = {
        {"rest", {"viewer", "kinds", "a.txt"}},
        {"pdf-thumb", {"viewer", "pdf-thumb", at("tall.pdf")}},
        {"pdf-thumb-a4", {"viewer", "pdf-thumb", at("a4.pdf")}},
        {"mht", {"viewer", "html-pictures", at("repeated.mht")}},
        {"inlined", {"viewer", "html-pictures", at("inlined.html")}},
        {"svg-fanout", {"viewer", "svg", at("fanout.svg")}},
        {"svg-layered", {"viewer", "svg", at("layered.svg")}},
        {"svg-icon", {"viewer", "svg", at("icon.svg")}},
        {"archive", {"viewer", "archive", at("longnames.tar.gz")}},
    };
    for (const Case& c : cases)
        run(devtool, c);
    measureStalls(dir);
    return 0;
}
