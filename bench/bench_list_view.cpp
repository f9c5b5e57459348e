// A list of 10,000 rows: the kit's lists against the same rows in a plain
// QListWidget, scrolled from top to bottom painting every quarter of a
// screen (rows of the same height in both). Two cases: a page's list (an
// AppListView over a RowListModel, drawn by ListTileDelegate) and the file
// manager's list (BrowserItemModel, drawn by its row delegate).
//
// The machine is shared, so one timing says little: each round builds and
// scrolls the kit's list and the plain one back to back (in turns, the
// kit's first in even rounds), each scroll is timed in CPU time of the
// process (what painting costs, not how long others held the processor),
// and the figure is the median over the rounds of each round's ratio, with
// its spread. Time to the first paint and the heap each list takes per row
// beyond the rows themselves are medians too. Runs on the offscreen
// platform unless one is set.
//
//   orbvane-bench-list-view [--rows N] [--rounds N]
#include "features/filebrowser/folder_row_delegate.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/browser_item_model.h"
#include "features/widgets/row_list_model.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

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

// The same rows as the file manager lists them: a name, its size as the
// second line and the entry menu at the end.
QList<BrowserItem> makeItems(const QList<FileRow>& rows)
{
    QList<BrowserItem> items;
    items.reserve(rows.size());
    for (const FileRow& row : rows) {
        BrowserItem item;
        item.key = QStringLiteral("/files/") + row.name;
        item.title = row.name;
        item.subtitle = row.size;
        item.icon = AppIcons::Name::Pdf;
        item.trailingIcon = AppIcons::Name::MoreVert;
        item.measured = true;
        items.append(item);
    }
    return items;
}

qint64 heapBytes()
{
    malloc_trim(0);
    return static_cast<qint64>(mallinfo2().uordblks);
}

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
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

struct Sample {
    double firstPaintMs = 0;
    double scrollCpuMs = 0;
    double scrollWallMs = 0;
    int scrollFrames = 0;
    double bytesPerRow = 0;
};

// A themed window holding the list VIEW that BUILD makes.
struct Stage {
    QWidget window;
    ThemeScope* scope = new ThemeScope(window);
    QVBoxLayout* layout = new QVBoxLayout(&window);
};

using Build = std::function<QAbstractItemView*(QWidget* parent)>;

Sample measure(const Build& build, int rowCount)
{
    Sample sample;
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
    sample.firstPaintMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    sample.bytesPerRow = static_cast<double>(heapBytes() - before) / rowCount;

    QScrollBar* bar = view->verticalScrollBar();
    const int step = std::max(1, view->viewport()->height() / 4);
    clock.restart();
    const double cpuStart = cpuMs();
    for (int value = 0; value <= bar->maximum(); value += step) {
        bar->setValue(value);
        view->viewport()->repaint();
        ++sample.scrollFrames;
    }
    sample.scrollCpuMs = cpuMs() - cpuStart;
    sample.scrollWallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One kit list against the plain list, round after round.
struct Case {
    const char* name;
    Build kit;
    std::vector<Sample> kitSamples;
    std::vector<Sample> plainSamples;
    std::vector<double> ratios;
};

void runRound(Case& entry, const Build& plain, int rowCount, bool kitFirst)
{
    Sample kit;
    Sample other;
    if (kitFirst) {
        kit = measure(entry.kit, rowCount);
        other = measure(plain, rowCount);
    } else {
        other = measure(plain, rowCount);
        kit = measure(entry.kit, rowCount);
    }
    entry.kitSamples.push_back(kit);
    entry.plainSamples.push_back(other);
    entry.ratios.push_back(kit.scrollCpuMs / other.scrollCpuMs);
}

template <typename Field>
double medianOf(const std::vector<Sample>& samples, Field field)
{
    std::vector<double> values;
    for (const Sample& sample : samples)
        values.push_back(sample.*field);
    return median(values);
}

void report(const Case& entry)
{
    const auto [low, high] = std::minmax_element(entry.ratios.begin(), entry.ratios.end());
    const double kitCpu = medianOf(entry.kitSamples, &Sample::scrollCpuMs);
    const double plainCpu = medianOf(entry.plainSamples, &Sample::scrollCpuMs);
    const int frames = entry.kitSamples.front().scrollFrames;
    std::printf("%s\n", entry.name);
    std::printf("  scroll end to end, CPU (ms)   %9.1f  %11.1f  %5.2f  (%.2f to %.2f)  (target <= 1)\n", kitCpu,
                plainCpu, median(entry.ratios), *low, *high);
    std::printf("  scroll end to end, wall (ms)  %9.1f  %11.1f\n", medianOf(entry.kitSamples, &Sample::scrollWallMs),
                medianOf(entry.plainSamples, &Sample::scrollWallMs));
    std::printf("  per frame, %5d frames (ms)   %9.3f  %11.3f\n", frames, kitCpu / frames,
                plainCpu / entry.plainSamples.front().scrollFrames);
    const double kitFirst = medianOf(entry.kitSamples, &Sample::firstPaintMs);
    const double plainFirst = medianOf(entry.plainSamples, &Sample::firstPaintMs);
    std::printf("  first paint, wall (ms)        %9.1f  %11.1f  %5.2f  (target < 2)\n", kitFirst, plainFirst,
                kitFirst / plainFirst);
    std::printf("  heap per row (bytes)          %9.0f  %11.0f         (target < 1024)\n",
                medianOf(entry.kitSamples, &Sample::bytesPerRow), medianOf(entry.plainSamples, &Sample::bytesPerRow));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rowCount = 10000;
    int rounds = 9;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--rows" && i + 1 < args.size())
            rowCount = std::max(1, args[++i].toInt());
        else if (args[i] == "--rounds" && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else {
            std::fprintf(stderr, "usage: orbvane-bench-list-view [--rows N] [--rounds N]\n");
            return 2;
        }
    }
    const QList<FileRow> rows = makeRows(rowCount);
    const QList<BrowserItem> items = makeItems(rows);
    const QIcon fileIcon = AppIcons::icon(AppIcons::Name::Pdf);

    const Build rowList = [&](QWidget* parent) -> QAbstractItemView* {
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
    const Build fileList = [&](QWidget* parent) -> QAbstractItemView* {
        auto* view = new AppListView(QStringLiteral("Files"), parent);
        view->setDelegates(new FolderRowDelegate(view), nullptr);
        auto* model = new BrowserItemModel(view);
        model->setItems(items);
        view->setModel(model, model->selection());
        return view;
    };
    const Build plainList = [&](QWidget* parent) -> QAbstractItemView* {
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

    std::vector<Case> cases{{"rows (RowListModel, ListTileDelegate)", rowList, {}, {}, {}},
                            {"files (BrowserItemModel, FolderRowDelegate)", fileList, {}, {}, {}}};
    // Warm both up once (fonts, glyph caches, icon pixmaps) outside the figures.
    measure(rowList, rowCount);
    measure(plainList, rowCount);
    for (int round = 0; round < rounds; ++round) {
        for (Case& entry : cases)
            runRound(entry, plainList, rowCount, round % 2 == 0);
    }
    std::printf("%d rows of 72 px, median of %d rounds        kit list  QListWidget  kit/plain (spread)\n", rowCount,
                rounds);
    for (const Case& entry : cases)
        report(entry);
    return 0;
}
