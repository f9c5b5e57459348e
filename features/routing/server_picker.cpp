/*
 * Opens a sheet built from the model's entries and reports the id that was pressed. A press on the
 * button starts a detached coroutine; openPicker() lays out one widget per entry and waits on the
 * overlay, and a tile ends that wait by finishing the sheet with its id. setModel() relabels the
 * button at once, but a sheet already open keeps its entries.
 */
#include "features/routing/server_picker.h"

#include "core/diagnostics/error_reporter.h"
#include "features/routing/accent_title.h"
#include "features/routing/picker_entry_tile.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/heading_label.h"
#include "theme/theme_scope.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kSheetPadding = 8;

} // namespace

// The base class is initialised first, so it reads the accent before the model is moved into the
// member.
ServerPicker::ServerPicker(ServerPickerModel model, const QString& purpose, QWidget* parent)
    : RoutingDropButton(AppIcons::Name::ServerRack, model.input().accent.has_value(), parent), _model(std::move(model)),
      _purpose(purpose)
{
    setLabel(_model.buttonLabel(), _purpose);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The picker is passed as a parameter, not captured: parameters are kept in the coroutine,
        // while captures would die with the temporary lambda.
        ErrorReporter::runDetached([](QPointer<ServerPicker> self) -> QCoro::Task<void> {
            auto opening = self->openPicker();
            const std::optional<QString> id = co_await std::move(opening);
            if (self && id)
                emit self->picked(*id);
        }(this));
    });
}

void ServerPicker::setModel(ServerPickerModel model)
{
    _model = std::move(model);
    setLabel(_model.buttonLabel(), _purpose);
}

QCoro::Task<std::optional<QString>> ServerPicker::openPicker()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, kSheetPadding, 0, kSheetPadding);
    column->setSpacing(0);
    auto* sheet = new BottomSheet(this, content);
    const bool russian = _model.input().accent.has_value();
    QWidget* focus = nullptr;
    for (const PickerEntry& entry : _model.sheetEntries()) {
        switch (entry.kind) {
        case PickerEntry::Kind::title: {
            auto* title = new HeadingLabel(entry.title, content);
            QFont font = ThemeScope::of(this).font(TextRole::TitleMedium);
            font.setWeight(QFont::Bold);
            title->setFont(font);
            title->setContentsMargins(16, 8, 16, 8);
            column->addWidget(title);
            break;
        }
        case PickerEntry::Kind::header: {
            auto* header = new AccentTitle(entry.title, TextRole::LabelMedium, russian, content);
            header->setContentsMargins(16, 12, 16, 4);
            column->addWidget(header);
            break;
        }
        case PickerEntry::Kind::choice:
        case PickerEntry::Kind::server: {
            auto* tile = new PickerEntryTile(entry, russian, content);
            // The handler runs after the list of entries is gone, so it holds its own copy of the
            // id.
            const QString id = entry.id;
            connect(tile, &QAbstractButton::clicked, sheet, [sheet, id] { sheet->finish(id); });
            if (entry.selected && !focus)
                focus = tile;
            column->addWidget(tile);
            break;
        }
        }
    }
    if (focus)
        sheet->setFocusProxy(focus);
    auto waiting = ModalOverlay::openAndWait(QPointer<ModalOverlay>(sheet));
    const QVariant result = co_await std::move(waiting);
    // finish() with an id gives a valid variant; an invalid one means that nothing was chosen.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

} // namespace orbvane
