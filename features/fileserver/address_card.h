#pragma once

#include "features/widgets/app_card.h"

class QLabel;

namespace orbvane {

class AppIconButton;
struct ScreenContext;

// One address of the shared folder with copy, share and QR actions. The
// connection card adds a line with the user name and the password (masked
// until revealed; its copy button copies it); the access link is one row
// whose copy takes the address with the credentials in it. Sharing and the
// QR code always carry the credentialed address.
class AddressCard : public AppCard {
    Q_OBJECT
public:
    enum class Kind { connection, accessLink };

    AddressCard(const ScreenContext& context, Kind kind, const QString& label, const QString& url,
                const QString& username, const QString& password, QWidget* parent = nullptr);

    QString url() const { return _url; }
    // The credentials line as shown.
    QString credentialsText() const;
    bool passwordShown() const { return _passwordShown; }
    void setPasswordShown(bool shown);

private:
    void copy(const QString& text);
    void showCredentials();

    const ScreenContext& _context;
    Kind _kind;
    QString _label;
    QString _url;
    QString _username;
    QString _password;
    bool _passwordShown = false;
    QLabel* _credentials = nullptr;
    AppIconButton* _reveal = nullptr;
};

} // namespace orbvane
