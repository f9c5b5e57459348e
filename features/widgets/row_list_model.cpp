/*
 * Answers the parts of a list model that need no knowledge of the row type: role names, item flags
 * and row kind. flags() reaches the rows through data(), so a subclass steers it by what it
 * returns for RowKindRole and EnabledRole.
 */
#include "features/widgets/row_list_model.h"

namespace orbvane {

QHash<int, QByteArray> RowListModelBase::roleNames() const
{
    return {
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {LeadingIconRole, "leadingIcon"},
        {ThumbnailPathRole, "thumbnailPath"},
        {TrailingTextRole, "trailingText"},
        {EnabledRole, "enabled"},
        {KeyRole, "key"},
        {TrailingIconRole, "trailingIcon"},
        {ThumbnailModifiedRole, "thumbnailModified"},
        {RowKindRole, "rowKind"},
    };
}

Qt::ItemFlags RowListModelBase::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (rowKind(index) == ListRowKind::SectionHeader)
        return Qt::NoItemFlags;
    const QVariant enabled = data(index, EnabledRole);
    if (enabled.isValid() && !enabled.toBool())
        return Qt::ItemNeverHasChildren;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

ListRowKind RowListModelBase::rowKind(const QModelIndex& index)
{
    const QVariant kind = index.data(RowKindRole);
    if (kind.metaType() == QMetaType::fromType<ListRowKind>())
        return kind.value<ListRowKind>();
    // Without a value for the role the variant is invalid and toInt() gives 0, which is Item. An
    // int 1 means SectionHeader; another int, such as 7, falls back to Item.
    return kind.toInt() == static_cast<int>(ListRowKind::SectionHeader) ? ListRowKind::SectionHeader
                                                                        : ListRowKind::Item;
}

} // namespace orbvane
