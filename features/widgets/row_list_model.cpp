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
    };
}

} // namespace orbvane
