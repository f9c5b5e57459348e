/*
 * Builds a card for one address, with buttons that copy it, share it or show it as a QR code, and
 * for the connection kind a second row with the credentials. The constructor does nearly all the
 * work and fixes the texts for the card's life; only the visibility of the password changes later,
 * through setPasswordShown() and showCredentials(). Copying goes through copy(), which also
 * confirms it in the snack bar.
 */
#include "features/fileserver/address_card.h"

#include "core/diagnostics/error_reporter.h"
#include "features/fileserver/panel_formats.h"
#include "features/screens/platform.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/qr_dialog.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kIconSize = 18;
const QChar kMaskDot(0x2022);
// The mask does not tell the password's length.
constexpr int kMaskLength = 8;

} // namespace

AddressCard::AddressCard(const ScreenContext& context, Kind kind, const QString& label, const QString& url,
                         const QString& username, const QString& password, QWidget* parent)
    : AppCard(parent), _context(context), _kind(kind), _label(label), _url(url), _username(username),
      _password(password)
{
    setObjectName(kind == Kind::connection ? QStringLiteral("connectionCard") : QStringLiteral("accessLink"));
    setContentsMargins(12, 8, 4, 8);
    const AppLocalizations& texts = context.texts;
    // Built once and copied into the handlers below. The card has no way to change its address or
    // password, so new credentials need a new card.
    const QString credentialed = panels::credentialedUrl(url, username, password);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(contentsMargins());
    column->setSpacing(2);
    // Only the access link shows its label; on the connection card the label is still part of the
    // address's accessible name.
    if (kind == Kind::accessLink && !label.isEmpty())
        column->addWidget(new ToneLabel(label, TextRole::LabelMedium, ToneLabel::Tone::Hint, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* address = new QLabel(url, this);
    address->setObjectName(QStringLiteral("address"));
    address->setFont(ThemeScope::of(this).monoFont(TextRole::BodySmall));
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->setAccessibleName(label.isEmpty() ? url : label + QStringLiteral(": ") + url);
    row->addWidget(address, 1);
    // Shared by all the card's buttons, which carry no text, so the tip is what explains them.
    const auto button = [this](AppIcons::Name icon, const QString& tip) {
        auto* made = new AppIconButton(AppIcons::icon(icon), tip, this);
        made->setIconSize(QSize(kIconSize, kIconSize));
        return made;
    };
    auto* copyButton = button(AppIcons::Name::Copy, texts.fsCopyAddress());
    // The connection card copies the bare address, because its credentials have their own row and
    // copy button; the access link has no such row and copies them within the address.
    connect(copyButton, &QAbstractButton::clicked, this,
            [this, credentialed] { copy(_kind == Kind::connection ? _url : credentialed); });
    auto* share = button(AppIcons::Name::Share, texts.fsShareAccess());
    connect(share, &QAbstractButton::clicked, this, [this, credentialed] { _context.shareText(credentialed); });
    auto* qr = button(AppIcons::Name::QrCode, texts.fsScanQr());
    const QString qrTitle = kind == Kind::connection ? texts.fsConnection() : label;
    connect(qr, &QAbstractButton::clicked, this, [this, credentialed, qrTitle] {
        ErrorReporter::runDetached(showQrDialog(this, credentialed, _url, qrTitle, _context.texts));
    });
    row->addWidget(copyButton, 0, Qt::AlignTop);
    row->addWidget(share, 0, Qt::AlignTop);
    row->addWidget(qr, 0, Qt::AlignTop);
    column->addLayout(row);
    // An access link ends here, leaving _credentials and _reveal null; the methods that use them
    // test _credentials first.
    if (kind != Kind::connection)
        return;
    auto* lower = new QHBoxLayout;
    lower->setSpacing(0);
    // Created empty: the text is filled in by showCredentials() at the end, once the reveal button
    // exists too, since that method sets both.
    _credentials = new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Hint, this);
    _credentials->setObjectName(QStringLiteral("credentials"));
    _credentials->setWordWrap(true);
    lower->addWidget(_credentials, 1);
    _reveal = button(AppIcons::Name::Visible, texts.premiumQrPasswordLabel());
    _reveal->setObjectName(QStringLiteral("revealPassword"));
    connect(_reveal, &QAbstractButton::clicked, this, [this] { setPasswordShown(!_passwordShown); });
    lower->addWidget(_reveal);
    auto* copyPassword = button(AppIcons::Name::Key, texts.fsCopyPassword());
    // Copies the real password even while the line shows dots, so it need not be revealed first.
    connect(copyPassword, &QAbstractButton::clicked, this, [this] { copy(_password); });
    lower->addWidget(copyPassword);
    column->addLayout(lower);
    showCredentials();
}

// Gives the line as displayed, so the password in it is masked unless it has been revealed; an
// access link gives an empty string.
QString AddressCard::credentialsText() const
{
    return _credentials ? _credentials->text() : QString();
}

// On an access link only the flag changes, as there is no line to redraw.
void AddressCard::setPasswordShown(bool shown)
{
    _passwordShown = shown;
    showCredentials();
}

void AddressCard::copy(const QString& text)
{
    _context.platform.setClipboardText(text);
    // The earlier message is taken down first, so repeated copying does not leave an old
    // confirmation in place of the new one.
    _context.snackBars.hideMessage();
    _context.snackBars.showMessage(_context.texts.premiumCopied());
}

void AddressCard::showCredentials()
{
    // Testing one pointer covers both widgets, because the constructor creates the label and the
    // button before its first call here.
    if (!_credentials)
        return;
    const QString password = _passwordShown ? _password : QString(kMaskLength, kMaskDot);
    _credentials->setText(_context.texts.fsCredsLine(_username, password));
    // The icon stands for what the next press does: with the password visible it is the hiding
    // icon, otherwise the showing one.
    _reveal->setIcon(AppIcons::icon(_passwordShown ? AppIcons::Name::Hidden : AppIcons::Name::Visible));
}

} // namespace orbvane
