/*
 * Lays out one link from the row it is given, all in the constructor. Nothing updates it
 * afterwards, so a changed row needs a new view, which is how ShareLinksPanel uses it. The button
 * handlers keep a reference to the context, which must outlive the view.
 */
#include "features/fileserver/share_link_view.h"

#include "core/diagnostics/error_reporter.h"
#include "features/screens/platform.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/file_name_text.h"
#include "features/widgets/qr_dialog.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace orbvane {

ShareLinkView::ShareLinkView(const ScreenContext& context, const ShareLinkRow& row, const QString& qrTitle,
                             QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shareLink"));
    const AppLocalizations& texts = context.texts;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    // Until there is an address the view holds this hint alone: no buttons, and no label either.
    if (!row.showsAddress()) {
        auto* connecting = new ToneLabel(texts.fsLinkConnecting(), TextRole::BodyMedium, ToneLabel::Tone::Hint, this);
        connecting->setObjectName(QStringLiteral("shareLinkConnecting"));
        column->addWidget(connecting);
        return;
    }
    const AppTheme& theme = ThemeScope::of(this);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    auto* address = new QLabel(row.url, this);
    address->setObjectName(QStringLiteral("shareLinkAddress"));
    address->setFont(theme.monoFont(TextRole::BodySmall));
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(address, 1);
    // The handlers run long after the constructor, when the caller's row may be gone, so they
    // capture a copy of the address.
    const QString url = row.url;
    auto* copy = new AppIconButton(AppIcons::icon(AppIcons::Name::Copy), texts.fsCopyAddress(), this);
    connect(copy, &QAbstractButton::clicked, this, [&context, url] {
        context.platform.setClipboardText(url);
        context.snackBars.hideMessage();
        context.snackBars.showMessage(context.texts.premiumCopied());
    });
    auto* share = new AppIconButton(AppIcons::icon(AppIcons::Name::Share), texts.fsShareAccess(), this);
    connect(share, &QAbstractButton::clicked, this, [&context, url] { context.shareText(url); });
    auto* qr = new AppIconButton(AppIcons::icon(AppIcons::Name::QrCode), texts.fsScanQr(), this);
    connect(qr, &QAbstractButton::clicked, this, [this, &context, url, qrTitle] {
        ErrorReporter::runDetached(showQrDialog(window(), url, url, qrTitle, context.texts));
    });
    // A long address wraps over several lines; top alignment keeps the buttons beside its first
    // line.
    line->addWidget(copy, 0, Qt::AlignTop);
    line->addWidget(share, 0, Qt::AlignTop);
    line->addWidget(qr, 0, Qt::AlignTop);
    column->addLayout(line);
    auto* label = new QLabel(this);
    FileNameText::setLabelText(*label, row.label);
    label->setObjectName(QStringLiteral("shareLinkLabel"));
    QFont font = theme.font(TextRole::LabelSmall);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    // Changes a copy of the label's palette, so only the text colour differs and the other roles
    // stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.shareLinkAccent());
    label->setPalette(palette);
    column->addWidget(label);
}

} // namespace orbvane
