/*
 * Builds the capture sheet from a table of rows and waits for the answer. rows() fixes order,
 * icons and values, choose() makes one tile per row, and a tap finishes the sheet with that row's
 * value, which resumes the waiting coroutine. The values are plain identifiers, independent of the
 * translated labels.
 */
#include "features/capture/capture_sheet.h"

#include "features/widgets/bottom_sheet.h"
#include "features/widgets/list_tile.h"

#include <QBoxLayout>
#include <QPointer>

namespace orbvane {
namespace {

constexpr int kSheetPadding = 8;

} // namespace

QList<CaptureSheetRow> CaptureSheet::rows(const AppLocalizations& texts, Target target)
{
    const QString files = target == Target::remoteFolder ? texts.wcUploadFile() : texts.fbAddFiles();
    return {
        {AppIcons::Name::NewFolder, texts.fbNewFolder(), QStringLiteral("newfolder")},
        {AppIcons::Name::File, files, QStringLiteral("file")},
        {AppIcons::Name::Paste, texts.fbPaste(), QStringLiteral("paste")},
        {AppIcons::Name::Camera, texts.takePhoto(), QStringLiteral("photo")},
        {AppIcons::Name::Link, texts.wcCreateUrlLink(), QStringLiteral("urllink")},
        {AppIcons::Name::TextNote, texts.fbTextNote(), QStringLiteral("textnote")},
        {AppIcons::Name::Microphone, texts.wcVoiceRecord(), QStringLiteral("voice")},
    };
}

QCoro::Task<std::optional<QString>> CaptureSheet::choose(QWidget* anchor, AppLocalizations texts, Target target)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("captureSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, kSheetPadding, 0, kSheetPadding);
    column->setSpacing(0);
    // A guarded pointer, because the tap handlers and the wait below refer to the sheet without
    // owning it.
    QPointer<BottomSheet> sheet = new BottomSheet(anchor, content);
    // Seven rows: room for all of them on a short window.
    sheet->setMaxHeightFraction(0.9);
    for (const CaptureSheetRow& row : rows(texts, target)) {
        auto* tile = new ListTile(row.label, QString(), content);
        tile->setLeadingIcon(AppIcons::icon(row.icon));
        tile->setTappable(true);
        tile->setAccessibleName(row.label);
        tile->setObjectName(QStringLiteral("capture-") + row.value);
        // Copied for the handler: the row belongs to the temporary list of this loop, which is
        // gone by the time a tile is tapped.
        const QString value = row.value;
        QObject::connect(tile, &ListTile::clicked, sheet.data(), [sheet, value] { sheet->finish(value); });
        column->addWidget(tile);
    }
    auto answer = ModalOverlay::openAndWait(QPointer<ModalOverlay>(sheet.data()));
    const QVariant result = co_await std::move(answer);
    // A dismissal arrives as an invalid QVariant. Testing it before toString() matters, since the
    // conversion would turn it into an empty string instead of none.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace orbvane
