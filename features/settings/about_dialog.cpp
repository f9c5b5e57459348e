/*
 * Builds a modal card from an AboutInfo, top to bottom, in the constructor, and leaves the opening
 * of links to a callback. show() creates the dialog and waits until it is closed, which the close
 * button brings about through finish(). The card's geometry is set by layoutPanel() and reported
 * by panelRect().
 */
#include "features/settings/about_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/tone_label.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QPointer>

namespace orbvane {
namespace {

constexpr int kMinWidth = 280;
constexpr int kMaxWidth = 480;
constexpr int kMargin = 24;
constexpr int kGap = 12;

} // namespace

AboutDialog::AboutDialog(QWidget* anchor, const AboutInfo& info, OpenLink open, const QString& closeText)
    : ModalOverlay(anchor), _card(new DialogCard(info.name, this))
{
    setObjectName(QStringLiteral("aboutDialog"));
    QBoxLayout* content = _card->contentLayout();
    auto* version = new ToneLabel(info.version, TextRole::BodyMedium, ToneLabel::Tone::Plain, _card);
    version->setObjectName(QStringLiteral("aboutVersion"));
    content->addWidget(version);
    content->addWidget(new ToneLabel(info.legal, TextRole::BodySmall, ToneLabel::Tone::Hint, _card));
    content->addSpacing(kGap);
    content->addWidget(new ToneLabel(info.body, TextRole::BodyMedium, ToneLabel::Tone::Plain, _card));
    content->addSpacing(kGap);
    content->addWidget(new ToneLabel(info.author, TextRole::BodyMedium, ToneLabel::Tone::Plain, _card));
    content->addSpacing(kGap);
    for (const AboutInfo::Link& link : info.links) {
        auto* row = new ListTile(link.label, QString(), _card);
        row->setAccessibleName(link.label);
        // The callback and the address are captured by value, because the row can be tapped long
        // after the constructor's references have ended. Without a callback a tap does nothing;
        // calling an empty std::function would throw.
        connect(row, &ListTile::clicked, this, [open, url = link.url] {
            if (open)
                open(url);
        });
        content->addWidget(row);
        _links.append(row);
    }
    auto* close = new AppButton(AppButton::Kind::Text, closeText);
    close->setObjectName(QStringLiteral("dialogCancel"));
    _card->addButton(close);
    connect(close, &AppButton::clicked, this, [this] { finish(); });
    // Focus given to the dialog passes on to the first link. With no links there is no proxy and
    // the dialog keeps its own focus handling.
    if (!_links.isEmpty())
        setFocusProxy(_links.first());
}

QRect AboutDialog::panelRect() const
{
    return _card->geometry();
}

void AboutDialog::layoutPanel()
{
    placeCentred(*_card, kMargin, kMinWidth, kMaxWidth);
}

QCoro::Task<void> AboutDialog::show(QWidget* anchor, AboutInfo info, OpenLink open, QString closeText)
{
    // A QPointer turns null if the dialog is deleted while this coroutine waits, so no dangling
    // address is kept.
    QPointer<ModalOverlay> dialog = new AboutDialog(anchor, info, std::move(open), closeText);
    auto showing = ModalOverlay::openUntilClosed(dialog);
    co_await std::move(showing);
}

} // namespace orbvane
