/*
 * Lays out the folder page once and then keeps it in step with FileServerCardModel. Input goes to
 * a model method, the model publishes a new view, and showState copies that view into the existing
 * widgets without the copy being taken for input. Only the connection section is rebuilt, by
 * showConnection, and only when one of the values it compares has changed. The constructor shows
 * the first state itself and leaves the model's start-up work to the event loop.
 */
#include "features/fileserver/file_server_content.h"

#include "core/app/account_records.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/filebrowser/name_prompt_dialog.h"
#include "features/fileserver/address_list.h"
#include "features/fileserver/panel_formats.h"
#include "features/fileserver/relay_picker_sheet.h"
#include "features/fileserver/retired_widget.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/screens/screen_context.h"
#include "features/tray/quick_button_notifiers.h"
#include "features/widgets/app_banner.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/directional_icon.h"
#include "features/widgets/file_name_text.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/section_header.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"
#include "theme/color_scheme.h"
#include "theme/theme_scope.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// Wraps a widget in a card without extra margins. The card becomes the widget's direct parent, and
// showState relies on this when it uses parentWidget() to fade or hide the whole card.
AppCard* cardAround(QWidget* child, QWidget* parent)
{
    auto* card = new AppCard(parent);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(card);
    layout->addWidget(child);
    return card;
}

} // namespace

FileServerContent::FileServerContent(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), _context(context),
      _model(fileServerCardModelDeps(context.container), context.texts, context.platform)
{
    setObjectName(QStringLiteral("fileServerContent"));
    const AppLocalizations& texts = context.texts;
    // The model publishes once in its own constructor, so the view already holds real texts and
    // field values here.
    const FileServerCardView& first = _model.state();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = new HeadingLabel(texts.helpFolderTitle(), this);
    title->setFont(ThemeScope::of(this).font(TextRole::TitleLarge));
    header->addWidget(title, 1);
    _floating = new AppIconButton(AppIcons::icon(AppIcons::Name::BubbleChart), texts.fsFloatingButtonTooltip(), this);
    _floating->setObjectName(QStringLiteral("remoteFloatingButton"));
    _floating->setCheckable(true);
    // Qt emits clicked for a user's click but not for setChecked, so showState can set the check
    // mark without starting another toggle.
    connect(_floating, &QAbstractButton::clicked, this,
            [this] { ErrorReporter::runDetached(_model.toggleFloatingButton()); });
    header->addWidget(_floating);
    column->addLayout(header);

    auto* intro = new AppCard(this);
    intro->setTone(AppCard::Tone::Primary);
    auto* introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(intro->contentsMargins());
    auto* introText = new QLabel(texts.fsIntro(), intro);
    introText->setWordWrap(true);
    introLayout->addWidget(introText);
    column->addWidget(intro);

    _access = new SwitchTile(first.accessTitle, first.accessSubtitle);
    _access->setObjectName(QStringLiteral("fsAccess"));
    // toggle() takes no target value, so this signal must come from the user only: an echo from
    // showState would switch the server the other way.
    connect(_access, &SwitchTile::toggled, this, [this] { ErrorReporter::runDetached(_model.toggle()); });
    column->addWidget(cardAround(_access, this));

    _remote = new SwitchTile(texts.fsRemoteTitle(), first.remoteSubtitle);
    _remote->setObjectName(QStringLiteral("fsRemote"));
    connect(_remote, &SwitchTile::toggled, this, [this](bool on) { ErrorReporter::runDetached(_model.setRemote(on)); });
    auto* remoteCard = cardAround(_remote, this);
    // Set on the card so that tile and frame fade together. The card takes ownership of the
    // effect, and showState finds it there to apply the view's opacity.
    remoteCard->setGraphicsEffect(new QGraphicsOpacityEffect(remoteCard));
    column->addWidget(remoteCard);

    _autoStart = new SwitchTile(texts.remoteAccessAutoStart(), texts.remoteAccessAutoStartDesc());
    _autoStart->setObjectName(QStringLiteral("fsAutoStart"));
    connect(_autoStart, &SwitchTile::toggled, this,
            [this](bool on) { ErrorReporter::runDetached(_model.setAutoStart(on)); });
    column->addWidget(cardAround(_autoStart, this));

    auto* autoOffTile = new ListTile(texts.fsAutoOffTitle(), texts.fsAutoOffHint());
    autoOffTile->setLeadingIcon(AppIcons::icon(AppIcons::Name::Timer));
    _autoOff = new AppDropDown;
    _autoOff->setObjectName(QStringLiteral("fsAutoOff"));
    _autoOff->setAccessibleName(texts.fsAutoOffTitle());
    // Each entry carries its minutes as item data, with 0 worded as always on. The handler and
    // showState go by that data, not by position, so the choices can be reordered without changing
    // either.
    for (const int minutes : panels::kAutoOffChoices)
        _autoOff->addItem(minutes == 0 ? texts.fsAutoOffAlwaysOn() : texts.fsAutoOffMinutes(minutes), minutes);
    autoOffTile->setTrailing(_autoOff);
    connect(_autoOff, &QComboBox::activated, this,
            [this](int index) { ErrorReporter::runDetached(_model.setAutoOff(_autoOff->itemData(index).toInt())); });
    column->addWidget(cardAround(autoOffTile, this));

    _device = new ListTile(texts.fsThisDevice(), QString());
    _device->setLeadingIcon(AppIcons::icon(AppIcons::Name::Phone));
    _device->setLeadingAccent(true);
    auto* rename = new AppIconButton(AppIcons::icon(AppIcons::Name::Edit), texts.premiumRenameDeviceTitle());
    connect(rename, &QAbstractButton::clicked, this, &FileServerContent::renameDevice);
    _device->setTrailing(rename);
    column->addWidget(cardAround(_device, this));

    _error = new ToneLabel(QString(), TextRole::BodyMedium, ToneLabel::Tone::Error, this);
    _error->setWordWrap(true);
    column->addWidget(_error);

    column->addWidget(new SectionHeader(texts.fsSharedFolder(), this));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new ThemedIcon(AppIcons::Name::Folder, 24, &ColorScheme::onSurfaceVariant, this));
    _folder = new QLabel(this);
    _folder->setObjectName(QStringLiteral("fsFolder"));
    _folder->setWordWrap(true);
    _folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderRow->addWidget(_folder, 1);
    auto* choose = new AppButton(AppButton::Kind::Tonal, texts.fsChoose(), this);
    choose->setObjectName(QStringLiteral("fsChoose"));
    connect(choose, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.pickFolder()); });
    folderRow->addWidget(choose);
    column->addLayout(folderRow);

    column->addWidget(new SectionHeader(texts.fsAccessSection(), this));
    _username = new AppTextField(texts.fsLogin(), AppTextField::Lines::Single, this);
    _username->setObjectName(QStringLiteral("fsUsername"));
    // The text is set before textChanged is connected, here and for the password and port, so the
    // first fill is not reported back as typing.
    _username->setText(first.username);
    connect(_username, &AppTextField::textChanged, this, [this](const QString& text) { _model.setUsername(text); });
    column->addWidget(_username);
    _password = new AppTextField(texts.premiumQrPasswordLabel(), AppTextField::Lines::Single, this);
    _password->setObjectName(QStringLiteral("fsPassword"));
    _password->setText(first.password);
    auto* generate = new AppIconButton(AppIcons::icon(AppIcons::Name::Refresh), texts.fsGeneratePassword());
    generate->setObjectName(QStringLiteral("fsGeneratePassword"));
    // The returned password is not used here, because it reaches the field through the published
    // view and showState.
    connect(generate, &QAbstractButton::clicked, this, [this] { _model.generatePassword(); });
    _password->addTrailingButton(generate);
    _password->setObscurable(texts.premiumQrPasswordLabel(), texts.premiumQrPasswordLabel());
    connect(_password, &AppTextField::textChanged, this, [this](const QString& text) { _model.setPassword(text); });
    column->addWidget(_password);
    auto* portRow = new QHBoxLayout;
    _port = new AppTextField(texts.fsPort(), AppTextField::Lines::Single, this);
    _port->setObjectName(QStringLiteral("fsPort"));
    _port->setText(first.port);
    _port->setFixedWidth(120);
    // This only advises on-screen keyboards and does not reject other characters, so
    // saveCredentials still has to parse the text.
    _port->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(_port, &AppTextField::textChanged, this, [this](const QString& text) { _model.setPort(text); });
    portRow->addWidget(_port);
    portRow->addStretch(1);
    auto* save =
        new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Save), texts.fsIgnoreRulesSave(), this);
    save->setObjectName(QStringLiteral("fsSaveCreds"));
    connect(save, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.saveCredentials()); });
    portRow->addWidget(save, 0, Qt::AlignVCenter);
    column->addLayout(portRow);

    // A container of its own lets showConnection empty, refill or hide this section without
    // touching the fields above.
    _connection = new QWidget(this);
    _connectionColumn = new QVBoxLayout(_connection);
    _connectionColumn->setContentsMargins(0, 0, 0, 0);
    _connectionColumn->setSpacing(8);
    column->addWidget(_connection);

    connect(&_model, &FileServerCardModel::snack, this,
            [this](const QString& text) { _context.snackBars.showMessage(text); });
    connect(&_model, &NotifierBase::changed, this, &FileServerContent::showState);
    // Called by hand because the model's first publish came before this page was listening.
    showState();
    // Runs once control is back in the event loop, so building the page does not wait for folder
    // or network work. With this as the context, the call is dropped if the page is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { ErrorReporter::runDetached(_model.firstFrame()); });
}

void FileServerContent::openRelays()
{
    ErrorReporter::runDetached(openServerPicker(_context, window()));
}

void FileServerContent::renameDevice()
{
    const FileServerCardView& view = _model.state();
    // The id is missing when the account names no current device, and then there is nothing to
    // rename.
    if (!view.deviceId)
        return;
    const AppLocalizations& texts = _context.texts;
    // For a nameless device the view holds the placeholder, and the prompt starts empty so that
    // the placeholder is not saved as a name. A device called "Desk" starts with "Desk".
    const QString current =
        view.deviceName.value_or(QString()) == texts.fsDeviceNoName() ? QString() : view.deviceName.value_or(QString());
    QPointer<ModalOverlay> dialog = new NamePromptDialog(window(), {.title = texts.premiumRenameDeviceTitle(),
                                                                    .label = texts.fsDeviceNameLabel(),
                                                                    .initial = current,
                                                                    .cancel = texts.premiumCancel(),
                                                                    .confirm = texts.fsIgnoreRulesSave()});
    // The same limit as in renameCurrentDevice, so typing stops at the length where the model
    // would otherwise cut the name without a word.
    static_cast<NamePromptDialog*>(dialog.data())->field()->lineEdit()->setMaxLength(panels::kDeviceNameMaxLength);
    // The lambda captures nothing because a coroutine keeps copies of its parameters in its frame,
    // while captures would be gone with the temporary lambda when this statement ends.
    ErrorReporter::runDetached([](QPointer<ModalOverlay> shown, QPointer<FileServerContent> self) -> QCoro::Task<void> {
        auto answering = ModalOverlay::openAndWait(shown);
        const QVariant answer = co_await std::move(answering);
        // The page may be destroyed while the dialog is open. In that case, or when the answer is
        // an invalid QVariant, nothing is renamed.
        if (!self || !answer.isValid())
            co_return;
        auto renaming = self->_model.renameCurrentDevice(answer.toString());
        co_await std::move(renaming);
    }(dialog, this));
}

// Runs on the model's changes, including those caused by typing in this page's own fields, so it
// must be repeatable and must not set off the input handlers.
void FileServerContent::showState()
{
    const FileServerCardView& view = _model.state();
    _floating->setIcon(AppIcons::icon(AppIcons::Name::BubbleChart));
    _floating->setChecked(view.floatingButton);
    {
        // Holds back toggled while the value is copied in. If setChecked emitted it, a server that
        // stopped by itself would move the switch, and the handler would call toggle() and try to
        // start it again.
        const QSignalBlocker quiet(_access);
        _access->setChecked(view.access);
    }
    _access->setTitle(view.accessTitle);
    _access->setSubtitle(view.accessSubtitle);
    _access->setLeadingIcon(AppIcons::icon(view.running ? AppIcons::Name::Cloud : AppIcons::Name::Block));
    _access->setLeadingAccent(view.running);
    _access->setEnabled(view.accessEnabled);
    {
        const QSignalBlocker quiet(_remote);
        _remote->setChecked(view.remote);
    }
    _remote->setSubtitle(view.remoteSubtitle);
    _remote->setLeadingIcon(AppIcons::icon(view.remote ? AppIcons::Name::Globe : AppIcons::Name::Block));
    _remote->setLeadingAccent(view.running && view.remote);
    _remote->setEnabled(view.remoteEnabled);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_remote->parentWidget()->graphicsEffect()))
        effect->setOpacity(view.remoteOpacity);
    {
        const QSignalBlocker quiet(_autoStart);
        _autoStart->setChecked(view.autoStart);
    }
    _autoStart->setLeadingIcon(AppIcons::icon(AppIcons::Name::RocketLaunch));
    _autoStart->setLeadingAccent(view.autoStart);
    {
        const QSignalBlocker quiet(_autoOff);
        // findData gives -1 when no entry carries these minutes, and the box then shows no choice.
        _autoOff->setCurrentIndex(_autoOff->findData(view.autoOff));
    }
    // Hides the card and not just the tile, or an empty frame would remain.
    _device->parentWidget()->setVisible(view.deviceName.has_value());
    _device->setSubtitle(view.deviceName.value_or(QString()));
    _error->setVisible(view.error.has_value());
    _error->setText(view.error.value_or(QString()));
    if (view.rootPath.isEmpty()) {
        _folder->setText(_context.texts.fsNoFolder());
        // Emptied so that no accessible name from an earlier path stays on the label.
        _folder->setAccessibleName(QString());
    } else {
        FileNameText::setLabelPath(*_folder, view.rootPath);
    }
    // Written only when different. After typing, the field and the view already agree, and setting
    // the text again could move the cursor. After generatePassword they differ, and the field
    // takes the new text.
    if (_password->text() != view.password)
        _password->setText(view.password);
    if (_password->isObscured() != view.passwordHidden)
        _password->setObscured(view.passwordHidden);
    showConnection(view);
}

void FileServerContent::showConnection(const FileServerCardView& view)
{
    // Typing publishes views too, so only the values that concern this section are compared.
    // Without the check a keystroke would rebuild the cards and fold up an opened AddressList,
    // since a new one starts collapsed. On the first call nothing is stored yet, so the section is
    // built.
    const bool same =
        _shownConnection && _shownConnection->running == view.running && _shownConnection->lan == view.lan &&
        _shownConnection->remoteUrl == view.remoteUrl && _shownConnection->relay == view.relay &&
        _shownConnection->banner == view.banner && _shownConnection->configUsername == view.configUsername &&
        _shownConnection->configPassword == view.configPassword && _shownConnection->remote == view.remote;
    if (same)
        return;
    // Stored before the return for a stopped server, so that state is remembered too and a later
    // start counts as a change.
    _shownConnection = view;
    // takeAt hands the layout item to the caller, which must delete it. Deleting the item does not
    // delete its widget, so the widget goes to retire first. Only widgets are added to this
    // column, so widget() is never null here.
    while (QLayoutItem* item = _connectionColumn->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    _connection->setVisible(view.running);
    if (!view.running)
        return;
    const AppLocalizations& texts = _context.texts;
    _connectionColumn->addWidget(new SectionHeader(texts.fsConnection(), _connection));
    if (view.lan.isEmpty()) {
        auto* none = new ToneLabel(texts.fsNoNetworkAddress(), TextRole::BodyMedium, ToneLabel::Tone::Hint);
        none->setWordWrap(true);
        _connectionColumn->addWidget(cardAround(none, _connection));
    } else {
        // The cards get the configured credentials, not the text in the fields, which may still be
        // unsaved.
        _connectionColumn->addWidget(new AddressList(_context, AddressCard::Kind::connection, QString(), view.lan,
                                                     view.configUsername, view.configPassword, _connection));
    }
    // Does not depend on a remote address. If there is none, the relay row below is missing as
    // well, and the banner's action is then this page's way to the relay picker.
    if (view.banner) {
        auto* banner = new AppBanner(AppIcons::icon(AppIcons::Name::Warning),
                                     texts.fsRelayUnreachableTitle() + QLatin1Char('\n') +
                                         texts.fsRelayUnreachableBody(*view.banner),
                                     _connection);
        banner->setObjectName(QStringLiteral("relayUnreachable"));
        banner->addAction(texts.fsRelayUnreachableAction(), [this] { openRelays(); });
        _connectionColumn->addWidget(banner);
    }
    // The model leaves remoteUrl empty while the server is stopped or remote access is off, so the
    // address and the relay row appear and go together.
    if (!view.remoteUrl.isEmpty()) {
        _connectionColumn->addWidget(new SectionHeader(texts.fsFromAnywhere(), _connection));
        _connectionColumn->addWidget(new AddressCard(_context, AddressCard::Kind::connection, QString(), view.remoteUrl,
                                                     view.configUsername, view.configPassword, _connection));
        auto* relay = new ListTile(texts.fsServerButton(), view.relay);
        relay->setObjectName(QStringLiteral("fsRelayRow"));
        relay->setLeadingIcon(AppIcons::icon(AppIcons::Name::ServerRack));
        relay->setTrailingIcon(AppIcons::icon(directionalIcon(AppIcons::Name::ChevronRight, layoutDirection())));
        relay->setTappable(true);
        connect(relay, &ListTile::clicked, this, &FileServerContent::openRelays);
        _connectionColumn->addWidget(cardAround(relay, _connection));
    }
}

// The result holds references to what the container provides, and the callback captures the
// container by reference, so the container must outlive a model built from it.
FileServerCardModelDeps fileServerCardModelDeps(AppContainer& container)
{
    return {.core = container.core(),
            .activeSlotId = container.accounts().activeSlotId(),
            .billing = container.core().billing(),
            .activeAccount = container.accounts().activeAccount(),
            .account = slotAccountLookup(container),
            .invalidateActiveAccount = [&container] { container.accounts().invalidateActiveAccount(); },
            .remoteAccessAutoStart = container.preferenceNotifiers().remoteAccessAutoStart(),
            .remoteFloating = container.quickButtons().quickButton(QuickButtonNotifier::Kind::remoteFloating)};
}

} // namespace orbvane
