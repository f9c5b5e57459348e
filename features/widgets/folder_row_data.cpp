/*
 * Answers one model role of a folder row from its name alone; an unknown role gives an invalid
 * QVariant, and the chevron follows the application's layout direction at the time of the call.
 */
#include "features/widgets/folder_row_data.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/directional_icon.h"
#include "features/widgets/row_list_model.h"

#include <QGuiApplication>

namespace orbvane {

QVariant folderRowData(const QString& name, int role)
{
    switch (role) {
    case TitleRole:
        return name;
    case TitleIsNameRole:
        return true;
    case LeadingIconRole:
        return QVariant::fromValue(AppIcons::Name::Folder);
    case TrailingIconRole:
        return QVariant::fromValue(directionalIcon(AppIcons::Name::ChevronRight, QGuiApplication::layoutDirection()));
    default:
        return {};
    }
}

} // namespace orbvane
