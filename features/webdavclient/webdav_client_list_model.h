#pragma once

#include "core/util/value_notifier.h"
#include "core/webdavclient/webdav_connection.h"
#include "core/webdavclient/webdav_mount.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

class Platform;
class WebDavClientDialogs;
class WebDavClientProvider;

// One card of the connection list, in the catalogue's words.
struct WebDavCardView {
    QString id;
    bool ownServers = false;
    QString title;
    QString subtitle;
    // The menu's values in order: "copy", "share", and for saved
    // connections "edit" and "delete".
    QStringList menu;
    QString qrPayload;
    QString qrTitle;
    QString qrCaption;
    friend bool operator==(const WebDavCardView&, const WebDavCardView&) = default;
};

struct WebDavClientListView {
    QList<WebDavCardView> cards;
    friend bool operator==(const WebDavClientListView&, const WebDavClientListView&) = default;
};

// The connection list: its cards and what each card's buttons and menu do.
class WebDavClientListModel : public ValueNotifier<WebDavClientListView> {
    Q_OBJECT
public:
    WebDavClientListModel(WebDavClientProvider& provider, Platform& platform, WebDavClientDialogs& dialogs,
                          AppLocalizations texts, WebDavMount mount = WebDavMount(), QObject* parent = nullptr);

    static WebDavCardView cardOf(const WebDavConnection& connection, const AppLocalizations& texts);
    static QString menuText(const QString& value, const AppLocalizations& texts);

    QCoro::Task<void> add();
    QCoro::Task<void> edit(QString id);
    QCoro::Task<void> remove(QString id);
    void copyLink(const QString& id);
    void share(const QString& id);
    QCoro::Task<void> mount(QString id);
    QCoro::Task<void> showQr(QString id);
    void open(const QString& id);
    // Runs a menu value on the card.
    QCoro::Task<void> runMenu(QString id, QString value);

signals:
    // Hide the snack bar shown now, then show TEXT.
    void snack(const QString& text);
    void hideSnack();

private:
    void refresh();
    std::optional<WebDavConnection> find(const QString& id);

    WebDavClientProvider& _provider;
    Platform& _platform;
    WebDavClientDialogs& _dialogs;
    AppLocalizations _texts;
    WebDavMount _mount;
};

} // namespace orbvane
