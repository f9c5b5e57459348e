#include "features/webdavclient/save_destination_sheet.h"

#include "features/widgets/app_icons.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/tone_label.h"

#include <QBoxLayout>
#include <QPointer>

#include <memory>

namespace orbvane {
namespace {

constexpr int kSheetPadding = 8;
constexpr int kHeadingInset = 24;

} // namespace

QWidget* SaveDestinationSheet::build(const AppLocalizations& texts, const QString& downloads,
                                     std::function<void(SaveDestinationChoice)> onChoice)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("saveDestinationSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, kSheetPadding, 0, kSheetPadding);
    column->setSpacing(0);
    auto* heading = new ToneLabel(texts.wcSaveWhere(), TextRole::TitleMedium, ToneLabel::Tone::Plain, content);
    heading->setObjectName(QStringLiteral("wcSaveWhere"));
    heading->setContentsMargins(kHeadingInset, kSheetPadding, kHeadingInset, kSheetPadding);
    column->addWidget(heading);
    struct Row {
        AppIcons::Name icon;
        QString title;
        QString subtitle;
        QString name;
        SaveDestinationChoice choice;
    };
    const Row rows[] = {
        {AppIcons::Name::Download, texts.wcSaveDownloads(), downloads, QStringLiteral("save-downloads"),
         SaveDestinationChoice::downloads},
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
