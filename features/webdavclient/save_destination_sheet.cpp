#include "features/webdavclient/save_destination_sheet.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/list_tile.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QPointer>

#include <memory>

namespace orbvane {
namespace {

constexpr int kSheetPadding = 16;
// Keeps a path left to right inside right-to-left text: its leading "/"
// stays in front.
constexpr QChar kLeftToRightMark(0x200E);

} // namespace

QWidget* SaveDestinationSheet::build(const AppLocalizations& texts, const QString& downloads,
                                     std::function<void(SaveDestinationChoice)> onChoice)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("saveDestinationSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, kSheetPadding / 2, 0, kSheetPadding);
    column->setSpacing(0);
    auto* heading = new HeadingLabel(texts.wcSaveWhere(), content);
    heading->setFont(ThemeScope::of(content).font(TextRole::TitleMedium));
    heading->setObjectName(QStringLiteral("wcSaveWhere"));
    heading->setContentsMargins(kSheetPadding, 0, kSheetPadding, kSheetPadding / 2);
    column->addWidget(heading);
    struct Row {
        AppIcons::Name icon;
        QString title;
        QString subtitle;
        QString name;
        SaveDestinationChoice choice;
    };
    const Row rows[] = {
        {AppIcons::Name::Download, texts.wcSaveDownloads(), kLeftToRightMark + downloads + kLeftToRightMark,
         QStringLiteral("save-downloads"), SaveDestinationChoice::downloads},
        {AppIcons::Name::FolderOpen, texts.wcSaveChoose(), QString(), QStringLiteral("save-choose"),
         SaveDestinationChoice::otherFolder},
    };
    for (const Row& row : rows) {
        auto* tile = new ListTile(row.title, row.subtitle, content);
        tile->setLeadingIcon(AppIcons::icon(row.icon));
        tile->setTappable(true);
        tile->setAccessibleName(row.title);
        tile->setObjectName(row.name);
        const SaveDestinationChoice choice = row.choice;
        QObject::connect(tile, &ListTile::clicked, content, [onChoice, choice] { onChoice(choice); });
        column->addWidget(tile);
    }
    return content;
}

QCoro::Task<std::optional<SaveDestinationChoice>> SaveDestinationSheet::choose(QWidget* anchor, AppLocalizations texts,
                                                                               QString downloads)
{
    auto sheet = std::make_shared<QPointer<BottomSheet>>();
    QWidget* content = build(texts, downloads, [sheet](SaveDestinationChoice choice) {
        if (*sheet)
            (*sheet)->finish(int(choice));
    });
    *sheet = new BottomSheet(anchor, content);
    auto answer = ModalOverlay::openAndWait(QPointer<ModalOverlay>(sheet->data()));
    const QVariant result = co_await std::move(answer);
    if (!result.isValid())
        co_return std::nullopt;
    co_return SaveDestinationChoice(result.toInt());
}

} // namespace orbvane
