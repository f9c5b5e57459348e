// The settings page's rows with state of their own: the connected server,
// the default camera, the battery saver, the firmware advice, the paste
// formats, the repair and the update row.
#include "core/app/core_graph.h"
#include "core/diagnostics/error_reporter.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/container/app_container.h"
#include "features/screens/screen_context.h"
#include "features/settings/settings_choice_sheet.h"
#include "features/settings/settings_screen.h"
#include "features/settings/update_tile.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"
#include "theme/theme_scope.h"

#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

using Icon = AppIcons::Name;

// Left and right margin of the labels placed straight into the boxes below, whose own layouts have
// no side margins.
constexpr int kTilePadding = 16;

// Sets no click handler: the caller connects clicked itself. The accessible name is the title
// alone, so a subtitle is not part of it.
ListTile* compactLink(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* tile = new ListTile(title, subtitle, parent);
    tile->setTrailingIcon(AppIcons::icon(Icon::OpenExternal));
    tile->setAccessibleName(title);
    return tile;
}

} // namespace

// Builds the entry for one key and keeps the pointers that showTiles() fills later. Each tile is
// parented to the widget that carries _column, so that layout must already be set on a widget. The
// empty camera and battery subtitles stay blank until showTiles() runs.
QWidget* SettingsScreen::makeTile(const QString& key)
{
    QWidget* parent = _column->parentWidget();
    const AppLocalizations& texts = context().texts;
    if (key == QLatin1String("connectedServer")) {
        auto* tile = new ListTile(texts.connectedServer(), QString(), parent);
        tile->setLeadingIcon(AppIcons::icon(Icon::ServerRack));
        tile->setLeadingAccent(true);
        tile->setTappable(false);
        return tile;
    }
    if (key == QLatin1String("defaultCamera")) {
        _cameraTile = new ListTile(texts.settingsDefaultCamera(), QString(), parent);
        _cameraTile->setLeadingIcon(AppIcons::icon(Icon::CameraSwitch));
        _cameraTile->setTrailingIcon(AppIcons::icon(Icon::ChevronRight));
        connect(_cameraTile, &ListTile::clicked, this, [this] { ErrorReporter::runDetached(pickCamera()); });
        return _cameraTile;
    }
    if (key == QLatin1String("battery")) {
        // Gets no icons here: they depend on the battery state, and showTiles() picks them.
        _batteryTile = new ListTile(texts.batteryTitle(), QString(), parent);
        connect(_batteryTile, &ListTile::clicked, this, [this] { ErrorReporter::runDetached(_battery.request()); });
        return _batteryTile;
    }
    if (key == QLatin1String("oemHelper"))
        return makeOemTile();
    if (key == QLatin1String("pasteFormat"))
        return makePasteFormatTile();
    if (key == QLatin1String("repair")) {
        _repairTile = new ListTile(texts.repairTitle(), texts.repairDesc(), parent);
        _repairTile->setLeadingIcon(AppIcons::icon(Icon::AutoFix));
        // Has to be the refresh icon, because showBusy() puts that one back when a repair ends.
        _repairTile->setTrailingIcon(AppIcons::icon(Icon::Refresh));
        connect(_repairTile, &ListTile::clicked, this, &SettingsScreen::repair);
        return _repairTile;
    }
    // Reached for any key not matched above, so a new row needs its own branch before this line;
    // otherwise it becomes another update tile and takes over _update.
    _update = new UpdateTile(context(), parent);
    return _update;
}

// Stacks a head tile over a body that starts folded and returns the box holding both. The head
// only folds and unfolds; the two links in the body call the VPN channel.
QWidget* SettingsScreen::makeOemTile()
{
    const AppLocalizations& texts = context().texts;
    auto* box = new QWidget(_column->parentWidget());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new ListTile(texts.oemTitleGeneric(), texts.oemSubtitle(), box);
    // showTiles() looks the head up by this exact name to set its title; with a different name
    // here the generic title would stay.
    head->setObjectName(QStringLiteral("oemHead"));
    head->setLeadingIcon(AppIcons::icon(Icon::Warning));
    head->setLeadingRole(&ColorScheme::error);
    head->setTrailingIcon(AppIcons::icon(Icon::ExpandMore));
    column->addWidget(head);
    auto* body = new QWidget(box);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 8);
    bodyColumn->setSpacing(0);
    auto* text = new ToneLabel(texts.oemBody(), TextRole::BodySmall, ToneLabel::Tone::Plain, body);
    text->setContentsMargins(kTilePadding, 0, kTilePadding, 8);
    bodyColumn->addWidget(text);
    auto* autostart = compactLink(texts.oemAutostart(), QString(), body);
    auto* battery = compactLink(texts.oemBatteryPerms(), texts.oemBatteryPermsSub(), body);
    bodyColumn->addWidget(autostart);
    bodyColumn->addWidget(battery);
    body->hide();
    column->addWidget(body);
    // Both link handlers keep this reference, not a copy, so the channel must outlive the page.
    VpnPlatformChannel& channel = context().container.graph().vpnChannel();
    // isHidden() reads the body's own flag, whereas isVisible() is also false while a parent is
    // hidden. The first tap finds it true and shows the body, the next finds it false and hides
    // it.
    connect(head, &ListTile::clicked, body, [body] { body->setVisible(body->isHidden()); });
    connect(autostart, &ListTile::clicked, this,
            [&channel] { ErrorReporter::runDetached(channel.openAutostartSettings()); });
    connect(battery, &ListTile::clicked, this,
            [&channel] { ErrorReporter::runDetached(channel.openAppDetailsSettings()); });
    return box;
}

QWidget* SettingsScreen::makePasteFormatTile()
{
    const AppLocalizations& texts = context().texts;
    auto* box = new QWidget(_column->parentWidget());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto addChoice = [&](const QString& title, Icon icon, const QList<std::pair<QString, QString>>& items) {
        auto* tile = new ListTile(title, QString(), box);
        tile->setLeadingIcon(AppIcons::icon(icon));
        tile->setTappable(false);
        // Made without a parent because setTrailing() below hands it to the tile, which owns its
        // trailing widget.
        auto* dropDown = new AppDropDown;
        dropDown->setAccessibleName(title);
        for (const auto& [label, value] : items)
            dropDown->addItem(label, value);
        // Room for the three-letter names in the page's own font, which the
        // field takes only once it is placed.
        dropDown->setMinimumWidth(dropDown->minimumSizeHint().width() +
                                  2 * dropDown->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
        tile->setTrailing(dropDown);
        column->addWidget(tile);
        return dropDown;
    };
    _imageFormat =
        addChoice(texts.pasteImageFmt(), Icon::Image,
                  {{QStringLiteral("JPG"), QStringLiteral("jpg")}, {QStringLiteral("PNG"), QStringLiteral("png")}});
    _textFormat =
        addChoice(texts.pasteTextFmt(), Icon::TextNote,
                  {{QStringLiteral("TXT"), QStringLiteral("txt")}, {QStringLiteral("MD"), QStringLiteral("md")}});
    auto* note = new ToneLabel(texts.pasteFormatNote(), TextRole::BodySmall, ToneLabel::Tone::Hint, box);
    note->setContentsMargins(kTilePadding, 4, kTilePadding, 0);
    column->addWidget(note);
    // The item's data is stored, not its label: picking PNG gives index 1, whose data "png" goes
    // to setPasteImageFormat().
    connect(_imageFormat, &AppDropDown::activated, this, [this](int index) {
        ErrorReporter::runDetached(_model.setPasteImageFormat(_imageFormat->itemData(index).toString()));
    });
    connect(_textFormat, &AppDropDown::activated, this, [this](int index) {
        ErrorReporter::runDetached(_model.setPasteTextFormat(_textFormat->itemData(index).toString()));
    });
    return box;
}

// Copies the row models' current state into tiles that already exist, so the camera, battery,
// repair and oemHelper rows must have been made before the first call.
void SettingsScreen::showTiles()
{
    const CameraTileView& camera = _camera.state();
    _cameraTile->setSubtitle(camera.subtitle);

    const BatteryTileView& battery = _battery.state();
    _batteryTile->setSubtitle(battery.subtitle);
    _batteryTile->setTappable(battery.tappable);
    // The same tile passes through different looks, so a look has to undo what an earlier one set.
    // Going from throttled to ok, for example, would keep the error role on the bolt icon without
    // setLeadingRole(nullptr).
    switch (battery.look) {
    case BatteryTileView::Look::ok:
        _batteryTile->setLeadingIcon(AppIcons::icon(Icon::Bolt));
        _batteryTile->setLeadingRole(nullptr);
        _batteryTile->setLeadingAccent(true);
        _batteryTile->setTrailingIcon(AppIcons::icon(Icon::Check));
        break;
    case BatteryTileView::Look::miui:
        _batteryTile->setLeadingIcon(AppIcons::icon(Icon::Info));
        _batteryTile->setLeadingRole(nullptr);
        _batteryTile->setLeadingAccent(false);
        _batteryTile->setTrailingIcon(AppIcons::icon(Icon::ChevronRight));
        break;
    // Loading shares the warning look with throttled; only the subtitle and tappable flag set
    // above can tell the two apart.
    case BatteryTileView::Look::loading:
    case BatteryTileView::Look::throttled:
        _batteryTile->setLeadingIcon(AppIcons::icon(Icon::Warning));
        _batteryTile->setLeadingRole(&ColorScheme::error);
        _batteryTile->setTrailingIcon(AppIcons::icon(Icon::ChevronRight));
        break;
    }

    const OemInfo& oem = _oem.state();
    if (auto* head = _entries.value(QStringLiteral("oemHelper"))->findChild<ListTile*>(QStringLiteral("oemHead")))
        head->setTitle(oem.isMiui ? context().texts.oemTitleMiui() : context().texts.oemTitleGeneric());
    // Hides the holder rather than the entry, so the row's divider or gap goes with it.
    _holders.value(QStringLiteral("oemHelper"))->setVisible(_oem.shown());

    _repairTile->setEnabled(!_repair.busy());
    showBusy(_repairTile, _repair.busy());
}

// The coroutine takes the page as a parameter because parameters are copied into its frame, while
// captures would live in the lambda object, which is gone once this statement ends.
void SettingsScreen::repair()
{
    ErrorReporter::runDetached([](QPointer<SettingsScreen> self) -> QCoro::Task<void> {
        // Needs no null check: a QCoro task starts at once, so this still runs inside the call on
        // the live page.
        auto repairing = self->_repair.repair();
        const QString snack = co_await std::move(repairing);
        if (self && !snack.isEmpty())
            self->showSnack(snack);
    }(this));
}

QCoro::Task<void> SettingsScreen::pickCamera()
{
    QPointer<SettingsScreen> self(this);
    _camera.ensureCameras();
    auto picking = SettingsChoiceSheet::pick(this, _camera.choices());
    const std::optional<int> index = co_await std::move(picking);
    // The page, and _camera with it, may have been deleted while the sheet was open.
    if (!self)
        co_return;
    // An empty index is passed on as well, so choose() decides what closing the sheet without a
    // pick means.
    auto storing = _camera.choose(index);
    co_await std::move(storing);
}

} // namespace orbvane
