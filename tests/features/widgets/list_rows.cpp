/*
 * Builds the rows and the model that list widget tests feed to a view. A header starts as a plain
 * item and is then marked, and makeRowModel() gives RowListModel two functions, one for a row's
 * key and one that answers roles from the row's fields. The model belongs to the parent passed in.
 */
#include "tests/features/widgets/list_rows.h"

namespace orbvane::test {

TestRow item(const QString& title, const QString& subtitle)
{
    TestRow row;
    row.key = title;
    row.title = title;
    row.subtitle = subtitle;
    return row;
}

TestRow header(const QString& title)
{
    TestRow row = item(title);
    // The prefix keeps a header's key apart from that of an item with the same title: "Folders"
    // becomes "header:Folders".
    row.key = QStringLiteral("header:") + title;
    row.header = true;
    return row;
}

RowListModel<TestRow>* makeRowModel(const QList<TestRow>& rows, QObject* parent)
{
    auto* model = new RowListModel<TestRow>(
        [](const TestRow& row) { return row.key; },
        [](const TestRow& row, int role) -> QVariant {
            switch (role) {
            case TitleRole:
                return row.title;
            case SubtitleRole:
                return row.subtitle;
            case LeadingIconRole:
                // An unset icon gives an invalid QVariant, not a default icon name.
                return row.icon ? QVariant::fromValue(*row.icon) : QVariant();
            case ThumbnailPathRole:
                return row.thumbnailPath;
            case ThumbnailModifiedRole:
                return row.modified;
            case TrailingTextRole:
                return row.trailingText;
            case TrailingIconRole:
                return row.trailingIcon ? QVariant::fromValue(*row.trailingIcon) : QVariant();
            case EnabledRole:
                return row.enabled;
            case RowKindRole:
                return QVariant::fromValue(row.header ? ListRowKind::SectionHeader : ListRowKind::Item);
            default:
                return {};
            }
        },
        parent);
    model->setRows(rows);
    return model;
}

} // namespace orbvane::test
