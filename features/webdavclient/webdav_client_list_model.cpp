/*
 * Builds a card for each connection the provider shows and runs the actions on those cards. A
 * change in the provider leads through refresh() to a newly published view. Actions start from a
 * card's id, look the connection up again with find(), and then call the dialogs, the platform,
 * the mount or the active controller. The controller's change comes back through the provider, so
 * add(), edit() and remove() don't touch the cards themselves. The provider, platform and dialogs
 * are held by reference and must outlive the model.
 */
#include "features/webdavclient/webdav_client_list_model.h"

#include "core/webdavclient/webdav_client_controller.h"
#include "features/screens/platform.h"
#include "features/webdavclient/webdav_client_dialogs.h"
#include "features/webdavclient/webdav_client_provider.h"
#include "features/widgets/file_name_text.h"

#include <QPointer>
#include <QUuid>

namespace orbvane {

WebDavClientListModel::WebDavClientListModel(WebDavClientProvider& provider, Platform& platform,
                                             WebDavClientDialogs& dialogs, AppLocalizations texts, WebDavMount mount,
                                             QObject* parent)
    : ValueNotifier(WebDavClientListView{}, parent), _provider(provider), _platform(platform), _dialogs(dialogs),
      _texts(std::move(texts)), _mount(mount)
{
    connect(&provider, &WebDavClientProvider::changed, this, &WebDavClientListModel::refresh);
    // The provider only reports later changes, so the first list is read by hand.
    refresh();
}

WebDavCardView WebDavClientListModel::cardOf(const WebDavConnection& connection, const AppLocalizations& texts)
{
    WebDavCardView card;
    card.id = connection.id;
    card.ownServers = connection.isOwnServers();
    card.title = card.ownServers ? texts.wcMyDevices() : connection.displayName();
    // With the username "ann" the subtitle is "ann@" and then the whole url; without a username it
    // is the url alone.
    card.subtitle = connection.username.isEmpty() ? connection.url : connection.username + '@' + connection.url;
    card.menu = {QStringLiteral("copy"), QStringLiteral("share")};
    if (!card.ownServers)
        card.menu << QStringLiteral("edit") << QStringLiteral("delete");
    card.qrPayload = connection.authUrl();
    // An unnamed connection gets the screen's title here, not displayName() as on the card.
    card.qrTitle = connection.name.isEmpty() ? texts.wcTitle() : connection.name;
    card.qrCaption = connection.url;
    return card;
}

QString WebDavClientListModel::menuText(const QString& value, const AppLocalizations& texts)
{
    if (value == QLatin1String("copy"))
        return texts.wcCopyLink();
    if (value == QLatin1String("share"))
        return texts.wcShare();
    if (value == QLatin1String("edit"))
        return texts.wcEdit();
    // Anything but the three values above gets the delete text, so a new menu value needs a branch
    // here as well as in runMenu().
    return texts.wcDelete();
}

void WebDavClientListModel::refresh()
{
    WebDavClientListView view;
    for (const WebDavConnection& connection : _provider.shown())
        view.cards.append(cardOf(connection, _texts));
    publish(view);
}

// Returns a copy, so callers can keep it across a co_await even if the list changes meanwhile; an
// id that is gone gives nullopt.
std::optional<WebDavConnection> WebDavClientListModel::find(const QString& id)
{
    for (const WebDavConnection& connection : _provider.shown()) {
        if (connection.id == id)
            return connection;
    }
    return std::nullopt;
}

QCoro::Task<void> WebDavClientListModel::add()
{
    // The model may be destroyed while the form is open; self then turns null and no member is
    // used any more.
    QPointer<WebDavClientListModel> self(this);
    auto asking = _dialogs.connectionForm(std::nullopt);
    const auto result = co_await std::move(asking);
    if (!result || !self)
        co_return;
    WebDavConnection connection = *result;
    // A new id replaces whatever the form put in, since find() tells connections apart by id
    // alone.
    connection.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The controller is fetched after the form closes, because a slot switch in between destroys
    // the earlier one.
    auto adding = _provider.controller().add(connection);
    co_await std::move(adding);
}

QCoro::Task<void> WebDavClientListModel::edit(QString id)
{
    const auto connection = find(id);
    // The own-servers card has no edit entry, and this check also holds for calls that don't come
    // from the menu.
    if (!connection || connection->isOwnServers())
        co_return;
    QPointer<WebDavClientListModel> self(this);
    auto asking = _dialogs.connectionForm(*connection);
    const auto result = co_await std::move(asking);
    if (!result || !self)
        co_return;
    auto updating = _provider.controller().update(*result);
    co_await std::move(updating);
}

// The id is taken by value because it is used again after the dialog; a coroutine doesn't copy
// what a reference parameter refers to, so the string could be gone by then.
QCoro::Task<void> WebDavClientListModel::remove(QString id)
{
    const auto connection = find(id);
    if (!connection || connection->isOwnServers())
        co_return;
    QPointer<WebDavClientListModel> self(this);
    auto asking = _dialogs.confirmDelete(_texts.wcDeleteConfirm(FileNameText::isolated(connection->displayName())));
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    auto removing = _provider.controller().remove(id);
    co_await std::move(removing);
}

void WebDavClientListModel::copyLink(const QString& id)
{
    const auto connection = find(id);
    if (!connection)
        return;
    _platform.setClipboardText(connection->authUrl());
    emit hideSnack();
    emit snack(_texts.wcCopied());
}

void WebDavClientListModel::share(const QString& id)
{
    if (const auto connection = find(id))
        _dialogs.share(connection->authUrl(), connection->displayName());
}

QCoro::Task<void> WebDavClientListModel::mount(QString id)
{
    const auto connection = find(id);
    if (!connection)
        co_return;
    QPointer<WebDavClientListModel> self(this);
    emit hideSnack();
    emit snack(_texts.wcMounting());
    auto mounting = _mount.mount(*connection);
    const WebDavMountResult result = co_await std::move(mounting);
    if (!self)
        co_return;
    emit hideSnack();
    emit snack(result.ok ? _texts.wcMounted() : _texts.wcMountFailed(result.message));
}

QCoro::Task<void> WebDavClientListModel::showQr(QString id)
{
    const auto connection = find(id);
    if (!connection)
        co_return;
    const WebDavCardView card = cardOf(*connection, _texts);
    auto showing = _dialogs.showQr(card.qrPayload, card.qrCaption, card.qrTitle);
    co_await std::move(showing);
}

void WebDavClientListModel::open(const QString& id)
{
    if (const auto connection = find(id))
        _dialogs.openBrowser(*connection);
}

// A value outside the four does nothing.
QCoro::Task<void> WebDavClientListModel::runMenu(QString id, QString value)
{
    if (value == QLatin1String("copy")) {
        copyLink(id);
    } else if (value == QLatin1String("share")) {
        share(id);
    } else if (value == QLatin1String("edit")) {
        auto editing = edit(id);
        co_await std::move(editing);
    } else if (value == QLatin1String("delete")) {
        auto removing = remove(id);
        co_await std::move(removing);
    }
}

} // namespace orbvane
