/*
 * Lays out a picker's choices in one column and lets a coroutine wait for the answer. A tapped row
 * emits its index, pick() passes that index to the bottom sheet as its result, and the wait for
 * the sheet then ends with it.
 */
#include "features/settings/settings_choice_sheet.h"

#include "features/widgets/app_divider.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/tone_label.h"
#include "theme/theme_scope.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kSheetPadding = 16;

} // namespace

SettingsChoiceSheet::SettingsChoiceSheet(const SettingsChoices& choices, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsChoices"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, kSheetPadding);
    column->setSpacing(0);
    if (!choices.heading.isEmpty()) {
        auto* heading = new HeadingLabel(choices.heading, this);
        heading->setFont(ThemeScope::of(this).font(TextRole::TitleMedium));
        heading->setContentsMargins(kSheetPadding, 0, kSheetPadding, 4);
        column->addWidget(heading);
    }
    if (!choices.explanation.isEmpty()) {
        auto* explanation = new ToneLabel(choices.explanation, TextRole::BodySmall, ToneLabel::Tone::Hint, this);
        explanation->setContentsMargins(kSheetPadding, 0, kSheetPadding, 8);
        column->addWidget(explanation);
    }
    // The first selected row; should several be marked, this one still takes the focus.
    ListTile* current = nullptr;
    for (qsizetype i = 0; i < choices.rows.size(); ++i) {
        const SettingsChoice& choice = choices.rows[i];
        auto* row = new ListTile(choice.label, choice.description, this);
        row->setObjectName(QStringLiteral("choice%1").arg(i));
        row->setLeadingIcon(
            AppIcons::icon(choice.selected ? AppIcons::Name::RadioChecked : AppIcons::Name::RadioUnchecked));
        row->setLeadingAccent(choice.selected);
        row->setSelected(choice.selected);
        row->setExclusiveChoice(true);
        row->setAccessibleName(choice.label);
        connect(row, &ListTile::clicked, this, [this, i] { emit picked(int(i)); });
        column->addWidget(row);
        _rows.append(row);
        if (choice.selected && !current)
            current = row;
        if (i == 0 && choices.dividerAfterFirst)
            column->addWidget(new AppDivider(Qt::Horizontal, this));
    }
    // The hint comes before the note, and an empty text adds no label and no padding.
    for (const QString& text : {choices.hint, choices.note}) {
        if (text.isEmpty())
            continue;
        auto* label = new ToneLabel(text, TextRole::BodySmall, ToneLabel::Tone::Hint, this);
        label->setContentsMargins(kSheetPadding, 8, kSheetPadding, 0);
        column->addWidget(label);
    }
    // With no row selected the sheet keeps no focus proxy.
    if (current)
        setFocusProxy(current);
}

QCoro::Task<std::optional<int>> SettingsChoiceSheet::pick(QWidget* anchor, SettingsChoices choices,
                                                          std::optional<double> maxFraction)
{
    auto* content = new SettingsChoiceSheet(choices);
    // Guarded because the sheet can go away on its own. The connection below has the sheet as its
    // context, so it ends with the sheet too.
    QPointer<BottomSheet> sheet(new BottomSheet(anchor, content));
    if (maxFraction)
        sheet->setMaxHeightFraction(*maxFraction);
    QObject::connect(content, &SettingsChoiceSheet::picked, sheet.data(), [sheet](int index) {
        if (sheet)
            sheet->finish(index);
    });
    auto showing = ModalOverlay::openAndWait(QPointer<ModalOverlay>(sheet.data()));
    // A dismissed sheet gives an invalid QVariant. The test is for validity and not for the
    // number, as 0 is a real answer: the first row.
    const QVariant result = co_await std::move(showing);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toInt();
}

} // namespace orbvane
