/*
 * Builds the card's fixed widgets once in the constructor, then only shows, hides and refills them
 * from the model's view; the address section alone is torn down and rebuilt. Controls that change
 * the server start a model command, and the result comes back through the model's changed signal
 * to showState, so no click handler updates the card itself. showState ends in showAddresses,
 * which compares the new view with the one it last drew. The context is kept by reference and has
 * to outlive the card.
 */
#include "features/fileserver/remote_folder_access_block.h"

#include "core/app/account_records.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/fileserver/address_list.h"
#include "features/fileserver/retired_widget.h"
#include "features/fileserver/spinning_sync_icon.h"
#include "features/fileserver/trash_tile.h"
#include "features/screens/screen_context.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/how_it_works_dialog.h"
#include "features/widgets/linear_progress.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"
#include "features/widgets/tone_label.h"
#include "theme/color_scheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orbvane {

// The model holds _questions by reference, so _questions must stay declared ahead of _model:
// members are built in declaration order and destroyed in reverse, which keeps the questions alive
// for the model's whole life.
RemoteFolderAccessBlock::RemoteFolderAccessBlock(const ScreenContext& context, QWidget* parent)
    : QWidget(parent), _context(context), _questions(this, context.texts),
      _model(remoteFolderAccessModelDeps(context.container), context.texts, _questions)
{
    setObjectName(QStringLiteral("remoteFolderAccess"));
    setMaximumWidth(kMaxWidth);
    const AppLocalizations& texts = context.texts;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);

    _open = new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::SharedFolder), texts.homeFolderOpen(),
                          this);
    _open->setObjectName(QStringLiteral("folderOpenAccess"));
    // openAccess is a coroutine and a click handler cannot await it, so the task is handed to
    // runDetached. The other model commands below are started the same way.
    connect(_open, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.openAccess()); });
    column->addWidget(_open);

    // Takes turns with _open: showState shows this row while the server runs and the open button
    // while it does not.
    _runningRow = new QWidget(this);
    auto* top = new QHBoxLayout(_runningRow);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    auto* close = new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::Block),
                                texts.homeFolderClose(), _runningRow);
    close->setObjectName(QStringLiteral("folderCloseAccess"));
    // It takes the row's room beside its two icons and no more: a label
    // longer than that (larger type, a long translation) is cut with an
    // ellipsis rather than widening the window.
    close->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(close, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.closeAccess()); });
    top->addWidget(close, 1);
    auto* password = new AppIconButton(AppIcons::icon(AppIcons::Name::Key), texts.fsChangePassword(), _runningRow);
    password->setObjectName(QStringLiteral("folderChangePassword"));
    connect(password, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.changePassword()); });
    top->addWidget(password);
    auto* help = new AppIconButton(AppIcons::icon(AppIcons::Name::Info), texts.helpTitle(), _runningRow);
    // window() is read at the click, not here, because the card may still be moved under another
    // window after it is built.
    connect(help, &QAbstractButton::clicked, this,
            [this] { ErrorReporter::runDetached(showHowItWorks(window(), _context.texts)); });
    top->addWidget(help);
    column->addWidget(_runningRow);
    column->addSpacing(4);

    _internet = new SwitchTile(texts.homeFolderInternet(), QString(), this);
    _internet->setObjectName(QStringLiteral("folderInternet"));
    connect(_internet, &SwitchTile::toggled, this,
            [this](bool on) { ErrorReporter::runDetached(_model.setInternet(on)); });
    column->addWidget(_internet);

    _sync = new SwitchTile(texts.homeFolderSync(), QString(), this);
    _sync->setObjectName(QStringLiteral("folderSync"));
    connect(_sync, &SwitchTile::toggled, this, [this](bool on) { ErrorReporter::runDetached(_model.setSync(on)); });
    column->addWidget(_sync);
    // One parent for the icon, the bar and the buttons, so the whole status disappears together
    // when the view has no sync value. Inside it, showState still hides the parts one by one.
    _syncDetail = new QWidget(this);
    auto* detail = new QVBoxLayout(_syncDetail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(3);
    auto* progress = new QHBoxLayout;
    progress->setSpacing(8);
    _syncIcon = new SpinningSyncIcon(16, _syncDetail);
    _syncIcon->setObjectName(QStringLiteral("spinningSync"));
    progress->addWidget(_syncIcon);
    _syncBar = new LinearProgress(_syncDetail);
    progress->addWidget(_syncBar, 1, Qt::AlignVCenter);
    detail->addLayout(progress);
    _syncButtons = new QWidget(_syncDetail);
    auto* buttons = new QHBoxLayout(_syncButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // Starts without a label because the label carries the error count, which showState writes.
    _errorsButton =
        new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::Error), QString(), _syncButtons);
    _errorsButton->setContentRole(&ColorScheme::error);
    connect(_errorsButton, &QAbstractButton::clicked, this, &RemoteFolderAccessBlock::showSyncErrors);
    buttons->addWidget(_errorsButton);
    auto* rescan = new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::Refresh), texts.fsRescanAll(),
                                 _syncButtons);
    connect(rescan, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.rescanAll()); });
    buttons->addWidget(rescan);
    buttons->addStretch(1);
    detail->addWidget(_syncButtons);
    column->addWidget(_syncDetail);

    _trash = new TrashTile(context, this);
    column->addWidget(_trash);
    _error = new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Error, this);
    _error->setWordWrap(true);
    column->addWidget(_error);
    // A widget with a layout of its own, so that showAddresses can empty it by taking out every
    // item without touching the rest of the card.
    _addresses = new QWidget(this);
    _addressColumn = new QVBoxLayout(_addresses);
    _addressColumn->setContentsMargins(0, 0, 0, 0);
    _addressColumn->setSpacing(6);
    column->addWidget(_addresses);

    connect(&_model, &RemoteFolderAccessModel::snack, this, [this](const QString& text) {
        _context.snackBars.hideMessage();
        _context.snackBars.showMessage(text);
    });
    connect(&_model, &NotifierBase::changed, this, &RemoteFolderAccessBlock::showState);
    // The model published its first view in its own constructor, before the connection above
    // existed, so that view has to be drawn by hand. This stays last because showState uses the
    // widgets created above.
    showState();
}

// Runs on each change the model reports, sync progress included, so it only sets properties on
// existing widgets and leaves the rebuilding to showAddresses, which first checks whether it is
// needed.
void RemoteFolderAccessBlock::showState()
{
    const RemoteFolderAccessView& view = _model.state();
    const AppLocalizations& texts = _context.texts;
    _open->setVisible(!view.running);
    _runningRow->setVisible(view.running);
    {
        // setChecked would otherwise emit toggled and send the model's own value back to it
        // through setInternet, as if the user had flipped the switch. The braces end the blocking
        // right after the write.
        const QSignalBlocker quiet(_internet);
        _internet->setChecked(view.internet);
    }
    _internet->setLeadingIcon(AppIcons::icon(view.internet ? AppIcons::Name::Globe : AppIcons::Name::Block));
    // Follows running: with the server stopped the switch still shows the stored choice but cannot
    // be changed.
    _internet->setEnabled(view.internetEnabled);
    _sync->setVisible(view.sync.has_value());
    _syncDetail->setVisible(view.sync.has_value());
    // Tests whether there is a value, not whether sync is on: an empty optional means the row is
    // hidden, while false means a visible switch that is off.
    if (view.sync) {
        // Keeps this refresh from reaching setSync, which on a true value would also start a
        // forced account sync.
        const QSignalBlocker quiet(_sync);
        _sync->setChecked(*view.sync);
        _sync->setEnabled(view.syncEditable);
        const SyncSubtitle& subtitle = view.syncSubtitle;
        _sync->setSubtitle(subtitle.text);
        _sync->setLeadingIcon(AppIcons::icon(AppIcons::Name::Sync));
        _sync->setLeadingAccent(view.syncSpinning);
        _syncBar->setVisible(subtitle.syncing);
        _syncIcon->setVisible(view.syncSpinning);
        // An empty progress is passed on as it is; the bar then runs without a value, as it does
        // for small passes.
        _syncBar->setValue(subtitle.progress);
        // syncSubtitle leaves errors at 0 while a pass runs, so both buttons disappear during a
        // rescan and return only if its outcome leaves errors again.
        _syncButtons->setVisible(subtitle.errors > 0);
        _errorsButton->setText(texts.fsSyncErrorsButton(subtitle.errors));
    }
    _trash->setVisible(view.trashTile);
    _error->setVisible(view.error.has_value());
    _error->setText(view.error.value_or(QString()));
    showAddresses(view);
}

void RemoteFolderAccessBlock::showAddresses(const RemoteFolderAccessView& view)
{
    // Only these four fields decide what the cards show. Without the check, each progress step of
    // a sync would replace the cards under the user's pointer. The first call finds no stored view
    // and always builds.
    if (_shownAddresses && _shownAddresses->cards == view.cards && _shownAddresses->username == view.username &&
        _shownAddresses->password == view.password && _shownAddresses->noAddress == view.noAddress)
        return;
    _shownAddresses = view;
    // takeAt gives up the layout's hold on the item, and deleting the item does not delete its
    // widget, so the two are disposed of separately. The loop ends when takeAt returns null for an
    // empty layout.
    while (QLayoutItem* item = _addressColumn->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    const AppLocalizations& texts = _context.texts;
    // Set only for a running server without addresses. A stopped one has no cards and no noAddress
    // either, so the section is left empty.
    if (view.noAddress) {
        auto* none = new ToneLabel(texts.fsNoNetworkAddress(), TextRole::BodySmall, ToneLabel::Tone::Hint, _addresses);
        none->setWordWrap(true);
        none->setContentsMargins(0, 6, 0, 6);
        _addressColumn->addWidget(none);
        return;
    }
    // The first lanCount cards are local and the rest are remote. With two local addresses and a
    // remote one, lanCount is 2: cards 0 and 1 go into the list together, and card 2 gets a card
    // of its own in the last loop.
    QStringList lan;
    for (qsizetype i = 0; i < view.lanCount; ++i)
        lan.append(view.cards[i].url);
    if (!lan.isEmpty())
        _addressColumn->addWidget(new AddressList(_context, AddressCard::Kind::accessLink, texts.fsConnection(), lan,
                                                  view.username, view.password, _addresses));
    for (qsizetype i = view.lanCount; i < view.cards.size(); ++i)
        _addressColumn->addWidget(new AddressCard(_context, AddressCard::Kind::accessLink, view.cards[i].label,
                                                  view.cards[i].url, view.username, view.password, _addresses));
}

// Joins the errors the model holds at the moment of the click, one per line. The text is a copy,
// so a later pass does not change a dialog that is already open.
void RemoteFolderAccessBlock::showSyncErrors()
{
    const AppLocalizations& texts = _context.texts;
    auto* dialog = new AlertDialog(window(), {.title = texts.fsSyncErrorsTitle(),
                                              .message = _model.state().syncErrors.join(QLatin1Char('\n')),
                                              .cancel = QString(),
                                              .action = texts.premiumClose()});
    // There is nothing to decide here, so only the closing button is left.
    dialog->cancelButton()->hide();
    dialog->open();
}

// The core and the two notifiers are stored as references into the container, so the container has
// to outlive any model built from these services.
RemoteFolderAccessModelDeps remoteFolderAccessModelDeps(AppContainer& container)
{
    return {.core = container.core(),
            .activeSlotId = container.accounts().activeSlotId(),
            .activeAccount = container.accounts().activeAccount(),
            .account = slotAccountLookup(container)};
}

} // namespace orbvane
