/*
 * Builds a help overlay from a fixed list of blocks and fits its card to the window. The
 * constructor turns each block into a small view in one column, puts the column into a scroll area
 * on the card and adds a button that finishes the overlay. layoutPanel() measures that same column
 * to choose the card's height, while showHowItWorks() opens the dialog and returns the task that
 * completes on closing.
 */
#include "features/widgets/how_it_works_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/themed_icon.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include <algorithm>

namespace orbvane {
namespace {

constexpr int kHelpMargin = 24;
constexpr int kHelpMinWidth = 280;
constexpr int kHelpMaxWidth = 560;
constexpr int kHelpIconSize = 20;
constexpr int kHelpScrollGap = 12;
// The card's padding and the gaps around its title and buttons.
constexpr int kHelpCardPadding = 24;
constexpr int kHelpCardSpacing = 16;

QLabel* helpLabel(const QString& text, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ThemeScope::of(parent).font(role));
    return label;
}

QWidget* helpBlockView(const HelpBlock& block, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("helpBlock"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // No placeholder stands in for a missing icon, so a plain paragraph starts at the row's
    // leading edge.
    if (block.icon)
        row->addWidget(new ThemedIcon(*block.icon, kHelpIconSize, &ColorScheme::primary, view), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    if (!block.title.isEmpty()) {
        auto* title = helpLabel(block.title, TextRole::TitleSmall, view);
        title->setObjectName(QStringLiteral("helpBlockTitle"));
        lines->addWidget(title);
    }
    auto* text = helpLabel(block.text, TextRole::BodySmall, view);
    text->setObjectName(QStringLiteral("helpBlockText"));
    lines->addWidget(text);
    row->addLayout(lines, 1);
    return view;
}

} // namespace

// Each entry fills icon, title, text and dividerBefore by position, so the order of HelpBlock's
// fields matters here. An entry that stops after the text keeps dividerBefore false; only the
// buttons' introduction sets it.
QList<HelpBlock> HowItWorksDialog::blocks(const AppLocalizations& texts)
{
    using N = AppIcons::Name;
    return {
        {N::SharedFolder, texts.helpFolderTitle(), texts.helpFolderBody()},
        {N::Sync, texts.helpSyncTitle(), texts.helpSyncBody()},
        {N::Restart, texts.helpSyncResetTitle(), texts.helpSyncResetBody()},
        {N::Key, texts.helpPasswordTitle(), texts.helpPasswordBody()},
        {N::Delete, texts.helpTrashTitle(), texts.helpTrashBody()},
        {std::nullopt, QString(), texts.helpButtonsIntro(), true},
        {N::BubbleChart, texts.floatingButton(), texts.helpVpnButtonHint()},
        {N::Cloud, texts.fsFloatingButtonTooltip(), texts.helpRemoteButtonHint()},
        {N::Screenshot, texts.qsScreenshotButton(), texts.screenshotButtonHint()},
        {N::Camera, texts.qsPhotoButton(), texts.photoButtonHint()},
        {N::Paste, texts.notesButton(), texts.notesButtonHint()},
        {N::Microphone, texts.voiceButton(), texts.voiceButtonHint()},
        {N::TextNote, texts.textNoteButton(), texts.textNoteButtonHint()},
        {std::nullopt, QString(), texts.helpButtonsFooter()},
    };
}

HowItWorksDialog::HowItWorksDialog(QWidget* anchor, const AppLocalizations& texts)
    : ModalOverlay(anchor), _card(new DialogCard(texts.helpTitle(), this)), _scroll(new QScrollArea(_card)),
      _column(new QWidget), _close(new AppButton(AppButton::Kind::Text, texts.premiumClose()))
{
    setObjectName(QStringLiteral("howItWorksDialog"));
    auto* column = new QVBoxLayout(_column);
    // A gap on the trailing side keeps the text off the scroll bar.
    column->setContentsMargins(0, 0, kHelpScrollGap, 0);
    column->setSpacing(16);
    for (const HelpBlock& block : blocks(texts)) {
        if (block.dividerBefore)
            column->addWidget(new AppDivider(Qt::Horizontal, _column));
        column->addWidget(helpBlockView(block, _column));
    }
    _scroll->setObjectName(QStringLiteral("howItWorksScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column was made without a parent; from here on the scroll area owns it.
    _scroll->setWidget(_column);
    _scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns the column's background fill on, so this has to come after it; set
    // earlier, it would be undone and the column would paint over the card.
    _column->setAutoFillBackground(false);
    _card->contentLayout()->addWidget(_scroll, 1);
    _close->setObjectName(QStringLiteral("howItWorksClose"));
    _card->addButton(_close);
    connect(_close, &AppButton::clicked, this, [this] { finish(); });
    // Focus given to the dialog itself goes to the close button.
    setFocusProxy(_close);
}

QRect HowItWorksDialog::panelRect() const
{
    return _card->geometry();
}

void HowItWorksDialog::layoutPanel()
{
    // A window 1000 wide gives 952, capped to 560; 400 gives 352; 300 gives 252, raised to 280.
    // The inner minimum lowers that floor in a window narrower than 280, so the card is never
    // wider than the window: at 250 it takes all 250.
    const int width =
        std::clamp(this->width() - 2 * kHelpMargin, std::min(kHelpMinWidth, this->width()), kHelpMaxWidth);
    // As high as the blocks need at that width, at most the window's height
    // less the margins; the blocks scroll inside.
    const int inner = width - 2 * kHelpCardPadding;
    const int title = _card->findChild<QLabel*>(QStringLiteral("dialogTitle"))->heightForWidth(inner);
    // With a title 28 high, blocks of 600 and a button of 40 this is 48 + 28 + 600 + 40 + 32 =
    // 748; in a window 600 high the card then gets 552 and the blocks scroll.
    const int wanted = 2 * kHelpCardPadding + title + _column->heightForWidth(inner) + _close->sizeHint().height() +
                       2 * kHelpCardSpacing;
    QRect panel(0, 0, width, std::min(wanted, height() - 2 * kHelpMargin));
    panel.moveCenter(rect().center());
    // The entry slides upwards: at progress 0 the card is 24 px below the centre, at 0.5 12 px, at
    // 1 in place.
    panel.translate(0, qRound((1 - entryProgress()) * 24));
    _card->setGeometry(panel);
}

QCoro::Task<> showHowItWorks(QWidget* anchor, const AppLocalizations& texts)
{
    return ModalOverlay::openUntilClosed(new HowItWorksDialog(anchor, texts));
}

} // namespace orbvane
