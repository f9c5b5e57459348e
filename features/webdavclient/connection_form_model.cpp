/*
 * Keeps the form's contents as one ConnectionFormView value: each setter copies the current state,
 * changes its field and publishes the copy. Submitting reads the last published view and yields a
 * connection, or publishes the same view with an error. The id of an edited connection stays
 * outside the view and goes unchanged into the result.
 */
#include "features/webdavclient/connection_form_model.h"

namespace orbvane {

ConnectionFormModel::ConnectionFormModel(AppLocalizations texts, std::optional<WebDavConnection> initial,
                                         QObject* parent)
    : ValueNotifier(ConnectionFormView{}, parent), _texts(std::move(texts))
{
    if (initial) {
        _id = initial->id;
        publish(ConnectionFormView{initial->name, initial->url, initial->username, initial->password, true, {}});
    }
}

void ConnectionFormModel::setName(const QString& text)
{
    ConnectionFormView view = state();
    view.name = text;
    publish(view);
}

void ConnectionFormModel::setAddress(const QString& text)
{
    ConnectionFormView view = state();
    view.address = text;
    // The text is parsed only once it has both marks, and replaced only when a login or password
    // comes out. All three fields then change together, so an address with a login alone also
    // empties the password field.
    if (text.contains(QLatin1Char('@')) && text.contains(QLatin1String("://"))) {
        const ParsedWebDavUrl parsed = WebDavConnection::parseUrl(text);
        if (!parsed.username.isEmpty() || !parsed.password.isEmpty()) {
            view.address = parsed.url;
            view.login = parsed.username;
            view.password = parsed.password;
        }
    }
    publish(view);
}

void ConnectionFormModel::setLogin(const QString& text)
{
    ConnectionFormView view = state();
    view.login = text;
    publish(view);
}

void ConnectionFormModel::setPassword(const QString& text)
{
    ConnectionFormView view = state();
    view.password = text;
    publish(view);
}

void ConnectionFormModel::togglePasswordHidden()
{
    ConnectionFormView view = state();
    view.passwordHidden = !view.passwordHidden;
    publish(view);
}

void ConnectionFormModel::paste(const QString& clipboardText)
{
    const QString text = clipboardText.trimmed();
    if (!text.isEmpty())
        setAddress(text);
}

std::optional<WebDavConnection> ConnectionFormModel::submit()
{
    const ConnectionFormView& view = state();
    const ParsedWebDavUrl parsed = WebDavConnection::parseUrl(view.address);
    const QString address = parsed.url.trimmed();
    const QString name = view.name.trimmed();
    // Both are compared after trimming, so a name of spaces counts as missing.
    if (name.isEmpty() || address.isEmpty()) {
        ConnectionFormView failed = view;
        failed.error = _texts.wcNeedNameAddr();
        publish(failed);
        return std::nullopt;
    }
    // Credentials still in the address count only where their own field is empty. For a new
    // connection _id is empty.
    return WebDavConnection{_id, name, address, view.login.isEmpty() ? parsed.username : view.login,
                            view.password.isEmpty() ? parsed.password : view.password};
}

} // namespace orbvane
