/*
 * Lays out the trash row and ties it to its model. User actions go to the model as detached tasks,
 * and the model's change signal runs showState, which updates the existing widgets in place
 * instead of building new ones.
 */
#include "features/fileserver/trash_tile.h"

#include "core/diagnostics/error_reporter.h"
#include "features/fileserver/panel_formats.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"
#include "theme/color_scheme.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace orbvane {

// The model keeps a reference to _questions, so _questions must stay declared before it.
TrashTile::TrashTile(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), _questions(this, context.texts),
      _model(fileServerPanelDeps(context.container), context.texts, _questions),
      _size(new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Hint, this)),
      _retention(new AppDropDown(this)),
      _empty(new AppIconButton(AppIcons::icon(AppIcons::Name::ClearAll), context.texts.fsTrashEmpty(), this))
{
    setObjectName(QStringLiteral("trashTile"));
    const AppLocalizations& texts = context.texts;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(new ThemedIcon(AppIcons::Name::Delete, 20, &ColorScheme::onSurfaceVariant, this));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(new ToneLabel(texts.helpTrashTitle(), TextRole::BodyMedium, ToneLabel::Tone::Plain, this));
    column->addWidget(_size);
    row->addLayout(column, 1);
    _retention->setObjectName(QStringLiteral("trashRetention"));
    _retention->setAccessibleName(texts.helpTrashTitle());
    // The day count travels as item data beside the translated label, so handlers never have to
    // parse text; 0 stands for never.
    for (const int days : panels::kRetentionChoices)
        _retention->addItem(days == 0 ? texts.fsTrashNever() : texts.fsTrashDaysValue(days), days);
    row->addWidget(_retention);
    _empty->setObjectName(QStringLiteral("trashEmpty"));
    row->addWidget(_empty);
    // QComboBox emits activated on the user's choice, not on setCurrentIndex, so showing a stored
    // value does not store it again.
    connect(_retention, &QComboBox::activated, this, [this](int index) {
        ErrorReporter::runDetached(_model.setRetention(_retention->itemData(index).toInt()));
    });
    connect(_empty, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.empty()); });
    connect(&_model, &NotifierBase::changed, this, &TrashTile::showState);
    showState();
    // A zero timer fires once control is back in the event loop, after this constructor has ended.
    // With the tile as context, it is dropped if the tile is destroyed first.
    QTimer::singleShot(0, this, [this] { _model.firstFrame(); });
}

void TrashTile::showState()
{
    const TrashTileView& view = _model.state();
    _size->setText(view.sizeText);
    // Keeps the drop-down from signalling an index change that came from the model; the block
    // lasts until the function returns.
    const QSignalBlocker quiet(_retention);
    // The item is found by its day count, not its position. findData gives -1 for a value not in
    // the list, which leaves the box without a selection.
    _retention->setCurrentIndex(_retention->findData(view.retention));
    _empty->setEnabled(view.emptyEnabled);
}

} // namespace orbvane
