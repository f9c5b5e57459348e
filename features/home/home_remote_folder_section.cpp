/*
 * Lays out the divider and the remote folder card in one column, with the card made by
 * remoteFolderBlock().
 */
#include "features/home/home_remote_folder_section.h"

#include "features/fileserver/remote_folder_access_block.h"
#include "features/widgets/app_divider.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orbvane {

HomeRemoteFolderSection::HomeRemoteFolderSection(const ScreenContext& context, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homeRemoteFolderSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(8);
    column->addWidget(new AppDivider(Qt::Horizontal, this));
    column->addSpacing(4);
    _block = remoteFolderBlock(context, this);
    if (_block) {
        // As wide as the block allows, centred under the connect row.
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        // Stretch 100 against 1 on each side gives the card nearly the whole row, about 300 of 306
        // pixels. Once it reaches its maximum width, the two sides share the rest equally.
        row->addWidget(_block, 100);
        row->addStretch(1);
        column->addLayout(row);
    }
}

QWidget* remoteFolderBlock(const ScreenContext& context, QWidget* parent)
{
    return new RemoteFolderAccessBlock(context, parent);
}

} // namespace orbvane
