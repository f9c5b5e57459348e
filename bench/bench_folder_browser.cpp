// The file manager over a folder of N entries (half files, half folders):
// (a) the listing and its sort against QDir::entryInfoList with
// DirsFirst | IgnoreCase, (b) the folder signature against the same
// reference, (c) from handing the listing to the kit's grid to its first
// painted frame (offscreen, 1200 × 800) against a QListView in icon mode
// over a QStandardItemModel of the same names. Each figure is the median of
// several runs; the goals are ratios of at most 2, 2 and 3.
//
//   orbvane-bench-folder-browser [--entries N] [--json]
#include "core/files/folder_listing.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/row_list_model.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orbvane;

namespace {

// Odd, so that the median is a measured run: the fourth of seven after sorting.
constexpr int kRuns = 7;

// Times all that the callback does, including any set-up and clean-up inside it. The median keeps
// a single slow run, such as the first with cold caches, from moving the figure.
double medianMs(const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Even numbers become folders and odd ones files of one byte: "Entry 00042" is a folder, "Entry
// 00043.txt" a file. The padding to five digits makes the order by name the same as the order by
// number up to 99999.
void makeFolder(const QString& root, int entries)
{
    for (int i = 0; i < entries; ++i) {
        const QString name = QStringLiteral("Entry %1").arg(i, 5, 10, QLatin1Char('0'));
        if (i % 2 == 0) {
            QDir(root).mkdir(name);
        } else {
            QFile file(root + u'/' + name + QStringLiteral(".txt"));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
    }
}

// The divisor for both the listing and the signature ratio. An empty result aborts the program,
// since a listing that found nothing would look very fast.
double referenceListingMs(const QString& root)
{
    return medianMs([&root] {
        const QFileInfoList list = QDir(root).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                            QDir::DirsFirst | QDir::IgnoreCase | QDir::Name);
        if (list.isEmpty())
            std::abort();
    });
}

// Builds a new list for each run, so no run profits from the layout or the items of an earlier
// one. Making and deleting the widget are inside the measured time, here as in the reference.
double gridFirstFrameMs(const QList<FolderEntry>& entries, QWidget& host)
{
    return medianMs([&entries, &host] {
        auto* list = new AppListView(QStringLiteral("entries"), &host);
        list->setPresentation(AppListView::Presentation::Grid);
        list->setGeometry(host.rect());
        auto* rows = new RowListModel<FolderEntry>(
            [](const FolderEntry& entry) { return entry.path; },
            [](const FolderEntry& entry, int role) -> QVariant {
                if (role == TitleRole)
                    return entry.name();
                if (role == LeadingIconRole)
                    return QVariant::fromValue(entry.isDir() ? AppIcons::Name::Folder : AppIcons::Name::File);
                return {};
            },
            list);
        list->setModel(rows);
        // The model is attached while still empty, so the time includes the view taking in the
        // rows. The reference attaches a model that is already filled.
        rows->setRows(entries);
        list->show();
        // grab() renders the widget into a pixmap before it returns, so the frame is complete
        // without a turn of the event loop.
        list->grab();
        // The model has the list as its parent and goes with it.
        delete list;
    });
}

// The counterpart to gridFirstFrameMs() with the same entries, host and geometry. The comparison
// holds only while both functions keep the same steps inside the timing.
double referenceFirstFrameMs(const QList<FolderEntry>& entries, QWidget& host)
{
    return medianMs([&entries, &host] {
        auto* view = new QListView(&host);
        view->setViewMode(QListView::IconMode);
        // Lets the view assume one size for all items instead of measuring each, which keeps the
        // reference a fast one.
        view->setUniformItemSizes(true);
        view->setGeometry(host.rect());
        auto* model = new QStandardItemModel(view);
        // Both icons are fetched once per run and shared by the items, so the loop measures
        // filling the model and not looking up icons.
        const QIcon folder = AppIcons::icon(AppIcons::Name::Folder);
        const QIcon file = AppIcons::icon(AppIcons::Name::File);
        for (const FolderEntry& entry : entries)
            model->appendRow(new QStandardItem(entry.isDir() ? folder : file, entry.name()));
        view->setModel(model);
        view->show();
        view->grab();
        delete view;
    });
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform when it is constructed, so the variable has to be set before
    // that. A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int entries = 10000;
    bool json = false;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--entries") && i + 1 < args.size())
            entries = args[++i].toInt();
        else if (args[i] == QLatin1String("--json"))
            json = true;
        else {
            std::fprintf(stderr, "usage: orbvane-bench-folder-browser [--entries N] [--json]\n");
            return 2;
        }
    }
    QTemporaryDir dir;
    // Zero entries stop here, which includes a count that is not a number; the runs below would
    // otherwise abort on the empty folder.
    if (!dir.isValid() || entries <= 0)
        return 1;
    makeFolder(dir.path(), entries);

    const QString root = dir.path();
    const double listMs = medianMs([&root] {
        if (listFolder(root, false).entries.isEmpty())
            std::abort();
    });
    const double referenceMs = referenceListingMs(root);
    const double sigMs = medianMs([&root] {
        if (folderSignature(root, false).isEmpty())
            std::abort();
    });

    // The host is shown before the timings, because a child's show() makes it visible only when
    // its parent is. It has no layout, which is why each view sets its own geometry. The theme
    // scope is declared after the host and so is destroyed before it.
    QWidget host;
    ThemeScope theme(host);
    host.resize(1200, 800);
    host.show();
    // Read once and outside the timing: both views get the same list, and the first-frame figures
    // contain no disk access.
    const QList<FolderEntry> listing = listFolder(root, false).entries;
    const double showMs = gridFirstFrameMs(listing, host);
    const double showReferenceMs = referenceFirstFrameMs(listing, host);

    // 12 ms against a reference of 8 ms gives 1.5. The signature is divided by the same listing
    // time, so a noisy reference moves both ratios.
    const double listRatio = listMs / referenceMs;
    const double sigRatio = sigMs / referenceMs;
    const double showRatio = showMs / showReferenceMs;
    if (json) {
        std::printf("{\"entries\":%d,\"listRatio\":%.3f,\"sigRatio\":%.3f,\"showRatio\":%.3f,\"listMs\":%.3f,"
                    "\"sigMs\":%.3f,\"referenceMs\":%.3f,\"showMs\":%.3f,\"showReferenceMs\":%.3f}\n",
                    entries, listRatio, sigRatio, showRatio, listMs, sigMs, referenceMs, showMs, showReferenceMs);
    } else {
        std::printf("entries %d\nlisting %.2f ms, reference %.2f ms, ratio %.2f (goal <= 2)\n"
                    "signature %.2f ms, ratio %.2f (goal <= 2)\nfirst frame %.2f ms, reference %.2f ms, ratio %.2f "
                    "(goal <= 3)\n",
                    entries, listMs, referenceMs, listRatio, sigMs, sigRatio, showMs, showReferenceMs, showRatio);
    }
    // The exit code carries the verdict: 0 only when all three goals are met. A missed goal gives
    // 1, as an unusable folder does above; wrong arguments give 2.
    return listRatio <= 2.0 && sigRatio <= 2.0 && showRatio <= 3.0 ? 0 : 1;
}
