/*
 * Checks that giving the model a new list reaches views as single removals, insertions, moves and
 * changes, never as a reset. A ViewReplica copies the rows when it is built and from then on
 * changes its copy only as the signals tell it, so a missing or wrong signal leaves the copy
 * different from the new list. It therefore has to be created after the first setRows and before
 * the one under test. Entries are matched by path, and their size is the value that can change in
 * place.
 */
#include "features/widgets/row_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace orbvane;

namespace {

struct Entry {
    QString path;
    QString size;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// The first function gives a row's key, the second its data for a role. The parent owns the model.
RowListModel<Entry>* makeModel(QObject* parent)
{
    return new RowListModel<Entry>([](const Entry& entry) { return entry.path; },
                                   [](const Entry& entry, int role) -> QVariant {
                                       if (role == TitleRole)
                                           return entry.path;
                                       if (role == SubtitleRole)
                                           return entry.size;
                                       // KeyRole is not answered here, yet the last test reads it,
                                       // so the model has to supply that one itself.
                                       return {};
                                   },
                                   parent);
}

// What a view learns from the model's signals alone: removals, insertions
// and moves applied to its own copy, and rows read again where data changed.
class ViewReplica {
public:
    // The lambdas hold this and have no context object to end them, so the model must not send
    // these signals once the replica is gone.
    explicit ViewReplica(QAbstractItemModel& model) : _model(model)
    {
        for (int i = 0; i < model.rowCount(); ++i)
            _rows.append(read(i));
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            _rows.remove(first, last - first + 1);
            ++removals;
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            // Rows are read while the signal is being sent, so the model must already hold them at
            // the positions it names.
            for (int i = first; i <= last; ++i)
                _rows.insert(i, read(i));
            ++insertions;
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                             // Qt gives the target as a position before the row is taken out,
                             // QList::move wants the final one. Moving row 0 of four to the end
                             // arrives as 4 and becomes 3; moving row 3 to the top arrives as 0
                             // and stays 0. The end of the range is ignored, so only moves of one
                             // row are followed.
                             _rows.move(start, row > start ? row - 1 : row);
                             ++moves;
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             for (int i = from.row(); i <= to.row(); ++i)
                                 _rows[i] = read(i);
                             // Counts rows, not signals, so it doesn't matter how the model groups
                             // them.
                             changes += to.row() - from.row() + 1;
                         });
        // A reset or layout change is only counted; the copy is not read again, so it can't hide a
        // missing step.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { ++resets; });
    }

    QList<Entry> rows() const { return _rows; }
    int removals = 0;
    int insertions = 0;
    int moves = 0;
    int changes = 0;
    int resets = 0;

private:
    Entry read(int i) const
    {
        const QModelIndex index = _model.index(i, 0);
        return {index.data(TitleRole).toString(), index.data(SubtitleRole).toString()};
    }

    QAbstractItemModel& _model;
    QList<Entry> _rows;
};

// Paths named in the second string get another size: "a b c" with "b" gives 1 KB, 2 KB, 1 KB. The
// match is by substring, which is enough for paths of one letter.
QList<Entry> entries(const QString& paths, const QString& changed = {})
{
    QList<Entry> list;
    for (const QString& path : paths.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        list.append({path, changed.contains(path) ? QStringLiteral("2 KB") : QStringLiteral("1 KB")});
    return list;
}

} // namespace

// Each update reaches a view as row-level steps only: the view's copy
// equals the new list, no reset is sent, and only rows whose value changed
// are read again.
TEST(RowListModel, UpdatesReachViewsAsRowDiffs)
{
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        const char* changed;
        // Rows expected to be reported as changed. In "everything at once" that is 2, for c and a;
        // the new x and g arrive as insertions and don't count.
        int changes;
    };
    const Case cases[] = {
        {"empty to rows", "", "a b c", "", 0},
        {"rows to empty", "a b c", "", "", 0},
        {"insert in the middle", "a b d", "a b c d", "", 0},
        {"insert at both ends", "b c", "a b c d", "", 0},
        {"remove a run and a single", "a b c d e f", "a e", "", 0},
        {"move one up", "a b c d", "d a b c", "", 0},
        {"move one down", "a b c d", "b c d a", "", 0},
        {"reverse", "a b c d e", "e d c b a", "", 0},
        {"change in place", "a b c", "a b c", "b", 1},
        {"change nothing", "a b c", "a b c", "", 0},
        {"everything at once", "a b c d e f", "f x c a g", "c a", 2},
        {"replace every row", "a b", "c d", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject owner;
        auto* model = makeModel(&owner);
        model->setRows(entries(QString::fromLatin1(c.before)));
        // Watches the model for breaks of Qt's model rules during the update and logs them as
        // warnings.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
        ViewReplica view(*model);

        const QList<Entry> after = entries(QString::fromLatin1(c.after), QString::fromLatin1(c.changed));
        model->setRows(after);

        EXPECT_EQ(model->rows(), after);
        EXPECT_EQ(view.rows(), after);
        EXPECT_EQ(view.resets, 0);
        EXPECT_EQ(view.changes, c.changes);
    }
}

// An insertion into a long list is one inserted row, not a rebuild.
TEST(RowListModel, OneNewRowInALongListIsOneInsertion)
{
    QObject owner;
    auto* model = makeModel(&owner);
    QList<Entry> rows;
    // Padding to five digits, as in file-00042, gives each row a key of its own.
    for (int i = 0; i < 10'000; ++i)
        rows.append({QStringLiteral("file-%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("1 KB")});
    model->setRows(rows);
    ViewReplica view(*model);

    rows.insert(5'000, {QStringLiteral("new"), QStringLiteral("3 KB")});
    // The insertion has already shifted the rows below it, so this takes out file-08999.
    rows.removeAt(9'000);
    model->setRows(rows);

    EXPECT_EQ(view.insertions, 1);
    EXPECT_EQ(view.removals, 1);
    // The rows between the two edits shift by one place but keep their order, so none of them
    // counts as moved.
    EXPECT_EQ(view.moves, 0);
    EXPECT_EQ(view.changes, 0);
    EXPECT_EQ(view.rows(), rows);
    EXPECT_EQ(model->indexOfKey(QStringLiteral("new")), 5'000);
    EXPECT_EQ(model->index(5'000).data(KeyRole).toString(), QStringLiteral("new"));
}
