/*
 * Builds a collapsible section for the WireGuard server and keeps it in step with its model. The
 * constructor creates the power card and the device, route and settings cards once, connects them,
 * and then calls showState() for the first fill. From there control runs in a circle: a click or a
 * switch calls the model, the model emits changed, and showState() writes the new view into the
 * widgets. Device rows are the exception to the fixed widgets, as they are thrown away and built
 * anew when their data changes. The last view is kept in _shown, both to detect such changes and
 * to serve the route's copy button.
 */
#include "features/myserver/my_server_wg_section.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/myserver/my_server_widgets.h"
#include "features/myserver/own_server_ports.h"
#include "features/myserver/own_server_power_card.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/switch_tile.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"
#include "theme/color_scheme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orbvane {

// Gathers the model's services from the container. Designated initializers have to follow the
// order in which the struct declares its fields, so a reordering there must be repeated here.
MyServerWgSectionModelDeps myServerWgSectionModelDeps(AppContainer& container)
{
    return {
        .wgServer = container.ownServerPorts().wgServerPort(),
        .preferences = container.core().preferences(),
        .platform = container.platform(),
    };
}

// The cards must exist before showState() runs, because it writes through the pointers that the
// build methods set. The dialogs are moved on into the model, and the section keeps no copy of its
// own.
MyServerWgSection::MyServerWgSection(const ScreenContext& context, std::shared_ptr<MyServerQuestions> dialogs,
                                     QWidget* parent)
    : CollapsibleCard(context.texts.myServerWgSection(), parent), _context(context),
      _model(std::make_unique<MyServerWgSectionModel>(myServerWgSectionModelDeps(context.container), context.texts,
                                                      std::move(dialogs)))
{
    setObjectName(QStringLiteral("myServerWgSection"));
    _power = new OwnServerPowerCard(QStringLiteral("myServerWg"), context.texts.myServerWgIntro(), this);
    connect(_power, &OwnServerPowerCard::pressed, this, [this] { run(_model->pressPower()); });
    body()->addWidget(_power);
    body()->addWidget(buildDevicesCard(this));
    body()->addWidget(buildRouteCard(this));
    body()->addWidget(buildSettingsCard(this));
    // The model holds the open state, and showState() writes it back with setExpanded(). A toggle
    // that did not reach the model would be undone by the next refresh.
    connect(this, &CollapsibleCard::toggled, this, [this](bool open) { _model->setOpen(open); });
    connect(_model.get(), &NotifierBase::changed, this, &MyServerWgSection::showState);
    showState();
}

MyServerWgSection::~MyServerWgSection() = default;

// Starts the task detached: the signal handlers that call this return without waiting for it, and
// a result becomes visible through the model's changed signal.
void MyServerWgSection::run(QCoro::Task<void> task)
{
    ErrorReporter::runDetached(std::move(task));
}

// The constructor does not start this work, so the owner of the section has to call it once the
// first frame is on screen.
void MyServerWgSection::firstFrameShown()
{
    run(_model->firstFrameShown());
}

// Runs the action behind a name. True means that the name was known and its task was started, not
// that the task has finished or succeeded. Names not listed here are tried as device actions, so
// an unknown one ends in false.
bool MyServerWgSection::open(const QString& name)
{
    if (name == QLatin1String("wg-add"))
        run(_model->addDevice());
    else if (name == QLatin1String("wg-port"))
        run(_model->editPort());
    else if (name == QLatin1String("wg-mtu"))
        run(_model->editMtu());
    else if (name == QLatin1String("wg-regen"))
        run(_model->regenerateKeys());
    else
        return openForFirstDevice(name);
    return true;
}

// Applies the action to the first device in the model's order: with devices A and B it is A. With
// no devices it returns false, even for a name it knows.
bool MyServerWgSection::openForFirstDevice(const QString& name)
{
    const QList<MyServerWgDeviceView>& devices = _model->state().devices;
    if (devices.isEmpty())
        return false;
    // Copied out of the list, so the key stays valid for the calls below whatever happens to the
    // model's devices.
    const QString key = devices.first().publicKey;
    if (name == QLatin1String("wg-qr"))
        run(_model->showDeviceQr(key));
    else if (name == QLatin1String("wg-rename"))
        run(_model->renameDevice(key));
    else if (name == QLatin1String("wg-delete"))
        run(_model->deleteDevice(key));
    else
        return false;
    return true;
}

QWidget* MyServerWgSection::buildDevicesCard(QWidget* parent)
{
    const AppLocalizations& texts = _context.texts;
    auto* card = new AppCard(parent);
    card->setObjectName(QStringLiteral("myServerWgDevices"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(4);
    auto* header = new ListTile(texts.myServerWgDevices(), texts.myServerWgDevicesDesc(), card);
    header->setLeadingIcon(AppIcons::icon(AppIcons::Name::Devices));
    header->setTappable(false);
    column->addWidget(header);
    _noDevices = wrappedLabel(texts.myServerWgNoDevices(), TextRole::BodySmall, ToneLabel::Tone::Hint, card);
    _noDevices->setContentsMargins(16, 0, 16, 0);
    column->addWidget(_noDevices);
    // The rows get a box of their own, so showState() can empty its layout without touching the
    // header, the hint or the add button around it.
    _devicesBox = new QWidget(card);
    _devicesLayout = new QVBoxLayout(_devicesBox);
    _devicesLayout->setContentsMargins(0, 0, 0, 0);
    _devicesLayout->setSpacing(4);
    column->addWidget(_devicesBox);
    _addDevice = new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::Add),
                               texts.myServerWgAddDevice(), card);
    _addDevice->setObjectName(QStringLiteral("myServerWgAddDevice"));
    auto* padded = new QHBoxLayout;
    padded->setContentsMargins(16, 4, 16, 0);
    padded->addWidget(_addDevice);
    column->addLayout(padded);
    connect(_addDevice, &AppButton::clicked, this, [this] { run(_model->addDevice()); });
    return card;
}

QWidget* MyServerWgSection::buildRouteCard(QWidget* parent)
{
    const AppLocalizations& texts = _context.texts;
    QVBoxLayout* column = nullptr;
    AppCard* card = paddedCard(parent, &column);
    card->setObjectName(QStringLiteral("myServerWgRoute"));
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(new ThemedIcon(AppIcons::Name::SwapHoriz, 20, &ColorScheme::primary, card));
    heading->addWidget(new ToneLabel(texts.myServerWgTwoWay(), TextRole::TitleMedium, ToneLabel::Tone::Plain, card), 1);
    column->addLayout(heading);
    column->addWidget(wrappedLabel(texts.myServerWgTwoWayDesc(), TextRole::BodySmall, ToneLabel::Tone::Hint, card));
    auto* routeRow = new QWidget(card);
    auto* row = new QHBoxLayout(routeRow);
    row->setContentsMargins(0, 0, 0, 0);
    // Left empty here, since showState() sets the text on each refresh.
    _route = new ToneLabel(QString(), TextRole::BodyLarge, ToneLabel::Tone::Plain, routeRow);
    _route->setObjectName(QStringLiteral("myServerWgRouteText"));
    _route->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_route, 1);
    auto* copy = new AppIconButton(AppIcons::icon(AppIcons::Name::Copy), texts.myServerCopy(), routeRow);
    row->addWidget(copy);
    // Points at the whole row rather than the button, so hiding it removes the route text and its
    // copy button together. The label added below takes its place when there is no route.
    _routeCopy = routeRow;
    column->addWidget(routeRow);
    // Reads the route at the time of the click. The connection is made once, yet it copies the
    // route of the latest view, and does nothing if that view has none.
    connect(copy, &QAbstractButton::clicked, this, [this] {
        if (_shown && _shown->route)
            _model->copy(*_shown->route);
    });
    _routeUnknown = wrappedLabel(texts.myServerWgRouteUnknown(), TextRole::BodySmall, ToneLabel::Tone::Hint, card);
    column->addWidget(_routeUnknown);
    return card;
}

QWidget* MyServerWgSection::buildSettingsCard(QWidget* parent)
{
    const AppLocalizations& texts = _context.texts;
    auto* card = new AppCard(parent);
    card->setObjectName(QStringLiteral("myServerWgSettings"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    _port = new ListTile(texts.myServerPort(), QString(), card);
    _port->setObjectName(QStringLiteral("myServerWgPortTile"));
    _port->setTrailingIcon(AppIcons::icon(AppIcons::Name::Edit));
    _mtu = new ListTile(texts.myServerWgMtu(), QString(), card);
    _mtu->setObjectName(QStringLiteral("myServerWgMtuTile"));
    _mtu->setTrailingIcon(AppIcons::icon(AppIcons::Name::Edit));
    _subnet = new ListTile(texts.myServerWgSubnet(), QString(), card);
    // This tile and the home subnet below only display values: they have no click handler and are
    // left out when showState() disables the controls.
    _subnet->setTappable(false);
    _home = new ListTile(texts.myServerLanSubnet(), QString(), card);
    _home->setTappable(false);
    _autostart = new SwitchTile(texts.myServerAutostart(), texts.myServerAutostartDesc(), card);
    _allowLan = new SwitchTile(texts.myServerAllowLan(), texts.myServerAllowLanDesc(), card);
    _regen = new ListTile(texts.myServerRegenKeys(), texts.myServerWgRegenKeysDesc(), card);
    _regen->setLeadingIcon(AppIcons::icon(AppIcons::Name::Key));
    // The order of this list is the order on screen. The element type is spelled out because the
    // tiles are of different classes and share only the QWidget base.
    for (QWidget* tile : std::initializer_list<QWidget*>{_port, _mtu, _subnet, _home, _autostart, _allowLan, _regen})
        column->addWidget(tile);
    connect(_port, &ListTile::clicked, this, [this] { run(_model->editPort()); });
    connect(_mtu, &ListTile::clicked, this, [this] { run(_model->editMtu()); });
    connect(_autostart, &SwitchTile::toggled, this, [this](bool on) { run(_model->setAutostart(on)); });
    connect(_allowLan, &SwitchTile::toggled, this, [this](bool on) { run(_model->setAllowLan(on)); });
    connect(_regen, &ListTile::clicked, this, [this] { run(_model->regenerateKeys()); });
    return card;
}

// Builds one row from a snapshot of the device. Nothing updates the row later, so the busy flag
// and the texts are fixed here, and a change in either needs a new row.
QWidget* MyServerWgSection::buildDevice(const MyServerWgDeviceView& device, bool busy, QWidget* parent)
{
    const AppLocalizations& texts = _context.texts;
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);
    auto* header = new ListTile(device.title, device.subtitle, box);
    header->setLeadingIcon(AppIcons::icon(AppIcons::Name::Phone));
    header->setTappable(false);
    column->addWidget(header);
    // The handlers below outlive this call, while the device belongs to a local view in
    // showState(). They therefore capture copies of the key and the configuration, not the
    // reference.
    const QString key = device.publicKey;
    auto* full = new SwitchTile(texts.myServerWgFullTunnel(), texts.myServerWgFullTunnelDesc(), box);
    // Set before the signal is connected, so showing the stored value does not send it back to the
    // model as a change by the user.
    full->setChecked(device.fullTunnel);
    full->setEnabled(!busy);
    connect(full, &SwitchTile::toggled, this, [this, key](bool on) { run(_model->setFullTunnel(key, on)); });
    column->addWidget(full);
    auto* inner = new QWidget(box);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(16, 0, 16, 0);
    innerLayout->setSpacing(8);
    if (device.conf) {
        // Its keys are long words: they wrap anywhere, so the invisible
        // breaks would go along with a selection; "Copy link" copies it whole.
        auto* conf =
            new ToneLabel(breakableText(device.conf->trimmed()), TextRole::BodySmall, ToneLabel::Tone::Plain, inner);
        conf->setAccessibleName(device.title);
        conf->setWordWrap(true);
        innerLayout->addWidget(conf);
    } else {
        innerLayout->addWidget(
            wrappedLabel(texts.myServerLinkEmpty(), TextRole::BodySmall, ToneLabel::Tone::Hint, inner));
    }
    auto* buttons = new QGridLayout;
    buttons->setSpacing(8);
    const auto button = [&](AppIcons::Name icon, const QString& text, bool enabled, int index, auto press) {
        auto* b = new AppButton(AppButton::Kind::Outlined, AppIcons::icon(icon), text, inner);
        b->setEnabled(enabled);
        connect(b, &AppButton::clicked, this, press);
        // Fills a grid two columns wide from the index: 0 and 1 form the first row, and index 3
        // gives row 3 / 2 = 1 and column 3 % 2 = 1.
        buttons->addWidget(b, index / 2, index % 2);
    };
    const std::optional<QString> conf = device.conf;
    // Copy and the QR button depend on whether a configuration is present and stay usable while
    // the model is busy. Rename and delete change the device, so they depend on busy instead.
    button(AppIcons::Name::Copy, texts.myServerCopy(), conf.has_value(), 0, [this, conf] {
        if (conf)
            _model->copy(*conf);
    });
    button(AppIcons::Name::QrCode, texts.myServerShowQr(), conf.has_value(), 1,
           [this, key] { run(_model->showDeviceQr(key)); });
    button(AppIcons::Name::Edit, texts.myServerWgRename(), !busy, 2, [this, key] { run(_model->renameDevice(key)); });
    button(AppIcons::Name::Delete, texts.myServerWgDelete(), !busy, 3, [this, key] { run(_model->deleteDevice(key)); });
    innerLayout->addLayout(buttons);
    column->addWidget(inner);
    return box;
}

void MyServerWgSection::showState()
{
    // One copy of the state serves the whole refresh, so all widgets show the same moment, and it
    // can be stored at the end.
    const MyServerWgSectionView view = _model->state();
    setExpanded(view.open);
    _power->showView(view.power);
    _noDevices->setVisible(view.devices.isEmpty());
    // Rebuilds on the first call and when the devices or the busy flag differ. A new port alone
    // keeps the rows, while busy going from false to true with two devices replaces both, since
    // their buttons took the flag when built.
    if (!_shown || _shown->devices != view.devices || _shown->busy != view.busy) {
        // takeAt() hands over the layout item, so it is deleted here, and returns null once the
        // layout is empty, which ends the loop. The widget goes through deleteLater() because this
        // refresh may have been set off by a signal from one of its own buttons.
        while (QLayoutItem* item = _devicesLayout->takeAt(0)) {
            if (QWidget* widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        for (const MyServerWgDeviceView& device : view.devices)
            _devicesLayout->addWidget(buildDevice(device, view.busy, _devicesBox));
    }
    _addDevice->setEnabled(!view.busy);
    _route->setText(view.route.value_or(QString()));
    _routeCopy->setVisible(view.route.has_value());
    _routeUnknown->setVisible(!view.route);
    _port->setSubtitle(view.port);
    _mtu->setSubtitle(view.mtu);
    _subnet->setSubtitle(view.subnet);
    _home->setSubtitle(view.home);
    _autostart->setChecked(view.autostart);
    _allowLan->setChecked(view.allowLan);
    // The add button is handled above, and the device rows carry their own busy state.
    for (QWidget* control : std::initializer_list<QWidget*>{_port, _mtu, _autostart, _allowLan, _regen})
        control->setEnabled(!view.busy);
    // Stored last, because the comparison above needs the previous view.
    _shown = view;
}

} // namespace orbvane
