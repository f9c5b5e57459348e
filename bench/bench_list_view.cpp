// A list of 10,000 rows: the kit's list (AppListView: a QListView over a
// RowListModel, drawn by ListTileDelegate) against the same rows in a plain
// QListWidget. Time to the first paint, a scroll from top to bottom
// painting every quarter of a screen (rows of the same height in both), and
// the heap each list takes per row beyond the rows themselves. Runs on the offscreen platform unless one is set.
//
//   orbvane-bench-list-view [--rows N] [--runs N]
#include "features/widgets/app_icons.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/row_list_model.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace orbvane;

namespace {

struct FileRow {
    QString name;
    QString detail;
    QString size;
    friend bool operator==(const FileRow&, const FileRow&) = default;
};

QList<FileRow> makeRows(int count)
{
    QList<FileRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows.append({QStringLiteral("Document %1.pdf").arg(i, 5, 10, QLatin1Char('0')),
                     QStringLiteral("Modified 12 March, %1 pages").arg(i % 300 + 1),
                     QStringLiteral("%1 KB").arg((i * 37) % 9000 + 12)});
    }
    return rows;
}

qint64 heapBytes()
{
    malloc_trim(0);
    return static_cast<qint64>(mallinfo2().uordblks);
}

// Counts the paints of a widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

struct Figures {
    double firstPaintMs = 0;
    double scrollMs = 0;
    int scrollFrames = 0;
    double bytesPerRow = 0;
};

// A themed window holding the list VIEW that BUILD makes.
struct Stage {
    QWidget window;
    ThemeScope* scope = new ThemeScope(window);
    QVBoxLayout* layout = new QVBoxLayout(&window);
};

Figures measure(const std::function<QAbstractItemView*(QWidget* parent)>& build, int rowCount)
{
    Figures figures;
    auto stage = std::make_unique<Stage>();
    stage->window.resize(420, 800);
    QApplication::processEvents();
    const qint64 before = heapBytes();
    QElapsedTimer clock;
    clock.start();
    QAbstractItemView* view = build(&stage->window);
    stage->layout->addWidget(view);
    PaintWatch watch(view->viewport());
    stage->window.show();
    while (watch.paints == 0)
        QApplication::processEvents();
    figures.firstPaintMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    figures.bytesPerRow = static_cast<double>(heapBytes() - before) / rowCount;

    QScrollBar* bar = view->verticalScrollBar();
    const int step = std::max(1, view->viewport()->height() / 4);
    clock.restart();
    for (int value = 0; value <= bar->maximum(); value += step) {
        bar->setValue(value);
        view->viewport()->repaint();
        ++figures.scrollFrames;
    }
    figures.scrollMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return figures;
}

void keepBest(Figures& best, const Figures& next)
{
    best.firstPaintMs = std::min(best.firstPaintMs, next.firstPaintMs);
    best.scrollMs = std::min(best.scrollMs, next.scrollMs);
    best.bytesPerRow = std::min(best.bytesPerRow, next.bytesPerRow);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rowCount = 10000;
    int runs = 5;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--rows" && i + 1 < args.size())
            rowCount = args[++i].toInt();
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else {
            std::fprintf(stderr, "usage: orbvane-bench-list-view [--rows N] [--runs N]\n");
            return 2;
        }
    }
    const QList<FileRow> rows = makeRows(rowCount);
    const QIcon fileIcon = AppIcons::icon(AppIcons::Name::Pdf);

    const auto kitList = [&](QWidget* parent) -> QAbstractItemView* {
        auto* view = new AppListView(QStringLiteral("Files"), parent);
        auto* model = new RowListModel<FileRow>([](const FileRow& row) { return row.name; },
                                                [](const FileRow& row, int role) -> QVariant {
                                                    switch (role) {
                                                    case TitleRole:
                                                        return row.name;
                                                    case SubtitleRole:
                                                        return row.detail;
                                                    case TrailingTextRole:
                                                        return row.size;
                                                    case LeadingIconRole:
                                                        return QVariant::fromValue(AppIcons::Name::Pdf);
                                                    default:
                                                        return {};
                                                    }
                                                },
                                                view);
        model->setRows(rows);
        view->setModel(model);
        return view;
    };
    // The same list on an opaque viewport: the page no longer shows
    // through, so Qt repaints only the list, as QListWidget's own.
    const auto opaqueKitList = [&](QWidget* parent) -> QAbstractItemView* {
        QAbstractItemView* view = kitList(parent);
        view->viewport()->setAutoFillBackground(true);
        return view;
    };
    const auto plainList = [&](QWidget* parent) -> QAbstractItemView* {
        auto* view = new QListWidget(parent);
        // Scrolled by pixels, as the kit's list is, so both take the same steps.
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (const FileRow& row : rows) {
            auto* item = new QListWidgetItem(fileIcon, row.name, view);
            item->setData(Qt::ToolTipRole, row.detail);
            item->setData(Qt::UserRole, row.size);
            // As high as the kit's two-line rows: both lists are as long.
            item->setSizeHint(QSize(0, 72));
        }
        return view;
    };

    // Interleaved, best of each: a busy machine slows every list alike.
    Figures kit = measure(kitList, rowCount);
    Figures opaque = measure(opaqueKitList, rowCount);
    Figures plain = measure(plainList, rowCount);
    for (int i = 1; i < runs; ++i) {
        keepBest(kit, measure(kitList, rowCount));
        keepBest(opaque, measure(opaqueKitList, rowCount));
        keepBest(plain, measure(plainList, rowCount));
    }
    std::printf("%d rows of 72 px, best of %d runs   kit list  kit, opaque  QListWidget  kit/plain\n", rowCount, runs);
    std::printf("first paint (ms)                  %9.1f  %11.1f  %11.1f  %9.2f  (target < 2)\n", kit.firstPaintMs,
                opaque.firstPaintMs, plain.firstPaintMs, kit.firstPaintMs / plain.firstPaintMs);
    std::printf("scroll end to end (ms)            %9.1f  %11.1f  %11.1f  %9.2f  (target <= 1)\n", kit.scrollMs,
                opaque.scrollMs, plain.scrollMs, kit.scrollMs / plain.scrollMs);
    std::printf("  per frame, %5d frames (ms)     %9.3f  %11.3f  %11.3f\n", kit.scrollFrames,
                kit.scrollMs / kit.scrollFrames, opaque.scrollMs / opaque.scrollFrames,
                plain.scrollMs / plain.scrollFrames);
    std::printf("heap per row (bytes)              %9.0f  %11.0f  %11.0f             (target < 1024)\n",
                kit.bytesPerRow, opaque.bytesPerRow, plain.bytesPerRow);
    return 0;
}
