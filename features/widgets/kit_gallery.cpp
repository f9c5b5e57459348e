/*
 * Builds a scrolling page of sample widgets, all of it in the constructor. Each add function opens
 * one or more titled sections, makes its samples with small helpers that hand back the widget they
 * changed, and places them in layouts under the page, which then owns them. Dialogs and the sheet
 * are made anew at each click, while the menu is made once and serves both its button and its
 * picture. Drawing that picture and moving the focus into a field wait for the show event.
 */
#include "features/widgets/kit_gallery.h"

#include "core/util/qt_timer_source.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_badge.h"
#include "features/widgets/app_banner.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_chip.h"
#include "features/widgets/app_divider.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_menu.h"
#include "features/widgets/app_search_field.h"
#include "features/widgets/app_switch.h"
#include "features/widgets/app_text_field.h"
#include "features/widgets/app_tool_tip.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/focus_ring.h"
#include "features/widgets/linear_progress.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/progress_dialog.h"
#include "features/widgets/qr_dialog.h"
#include "features/widgets/section_header.h"
#include "features/widgets/segmented_selector.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

namespace orbvane {
namespace {

// Used for the page's sides and again as each section body's left indent, so samples start 32 from
// the page's left edge; the page's bottom margin is twice this value.
constexpr int kGalleryMargin = 16;
constexpr int kGalleryPreviewWidth = 360;

// A row of samples at their own sizes, from the leading edge.
void addRow(QVBoxLayout& into, std::initializer_list<QWidget*> samples)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (QWidget* sample : samples) {
        row->addWidget(sample);
    }
    // The stretch takes up the spare width, which would otherwise be spread among the samples and
    // their gaps.
    row->addStretch(1);
    // The section's layout already belongs to the page, so adding the row hands over its ownership
    // and makes the page the parent of the samples.
    into.addLayout(row);
}

// A row of samples that share its width.
void addSharedRow(QVBoxLayout& into, std::initializer_list<QWidget*> samples)
{
    // Equal stretch factors split the width evenly as far as the samples' minimum sizes allow, so
    // two fields get half each.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (QWidget* sample : samples) {
        // Fields of one row line up at the top, whatever their error lines.
        row->addWidget(sample, 1, Qt::AlignTop);
    }
    into.addLayout(row);
}

// Returns the widget with its own type, so that calls nest inside a row's list and the result
// still offers the methods of its class. The same holds for the two helpers below: addItems is
// called on what named() returns for an AppDropDown.
template <typename W>
W* disabled(W* widget)
{
    widget->setEnabled(false);
    return widget;
}

// For samples that are built without a text of their own, such as a bare switch, which a screen
// reader could not tell apart otherwise.
template <typename W>
W* named(W* widget, const QString& name)
{
    widget->setAccessibleName(name);
    return widget;
}

// One widget at a time can hold the keyboard focus, so further samples of the focused look have to
// be forced into it.
template <typename W>
W* focusLook(W* widget)
{
    FocusRing::setForced(*widget, true);
    return widget;
}

// A button of a destructive action (a text button unless KIND says).
AppButton* destructiveButton(const QString& text, AppButton::Kind kind = AppButton::Kind::Text)
{
    auto* button = new AppButton(kind, text);
    button->setDestructive(true);
    return button;
}

// Plain text format keeps the label from reading a string with tags as rich text. Word wrap lets
// it narrow with the page, which has no horizontal scroll bar to fall back on.
QLabel* caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The accessible name repeats the visible text, so both have to change together if the text is
// ever set again.
AppButton* textButton(const QString& text)
{
    auto* button = new AppButton(AppButton::Kind::Text, text);
    button->setAccessibleName(text);
    return button;
}

} // namespace

// The initialisers rely on the declaration order in the class: _page must exist before _sections
// is built on it. The timer source is also ready before the body runs, because the snack bar
// sample takes a reference to it. The order of the add calls is the order of the sections on the
// page.
KitGallery::KitGallery(const AppLocalizations& texts, QWidget* parent)
    : QScrollArea(parent), _texts(texts), _timers(std::make_unique<QtTimerSource>()), _page(new QWidget),
      _sections(new QVBoxLayout(_page))
{
    setObjectName(QStringLiteral("kitGallery"));
    setAccessibleName(QStringLiteral("Widget kit"));
    setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width and scrolls by height alone, so samples must wrap or
    // share a row to fit.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    _page->setAutoFillBackground(false);
    _sections->setContentsMargins(kGalleryMargin, 0, kGalleryMargin, kGalleryMargin * 2);
    _sections->setSpacing(8);
    new AppToolTip(*this);
    addButtons();
    addSelectionControls();
    addListsAndCards();
    addTextFields();
    addChips();
    addBadgesAndDividers();
    addMenus();
    addDialogs();
    addSheetAndSnackBar();
    addProgressAndBars();
    addBanners();
    // Keeps the sections together at the top when the viewport is taller than they are.
    _sections->addStretch(1);
    // The scroll area takes ownership of the page. Its layout must be in place by now, since a
    // layout added after this call would leave the page's contents unseen.
    setWidget(_page);
}

// Defined here, where QtTimerSource is a complete type; the header only declares it, and the
// unique_ptr needs the full class to delete it.
KitGallery::~KitGallery() = default;

// Appends a header and an empty body layout to the page and returns the body for the caller to
// fill. The page's layout owns the body, so the reference stays good after the call and must not
// be deleted by the caller.
QVBoxLayout& KitGallery::section(const QString& title)
{
    _sections->addWidget(new SectionHeader(title));
    auto* body = new QVBoxLayout;
    body->setSpacing(8);
    body->setContentsMargins(kGalleryMargin, 0, 0, 8);
    _sections->addLayout(body);
    return *body;
}

void KitGallery::addButtons()
{
    QVBoxLayout& buttons = section(QStringLiteral("AppButton"));
    addRow(buttons, {new AppButton(AppButton::Kind::Filled, QStringLiteral("Filled")),
                     new AppButton(AppButton::Kind::Tonal, QStringLiteral("Tonal"))});
    addRow(buttons, {new AppButton(AppButton::Kind::Outlined, QStringLiteral("Outlined")),
                     new AppButton(AppButton::Kind::Text, QStringLiteral("Text"))});
    auto* busy = new AppButton(AppButton::Kind::Filled, QStringLiteral("Busy"));
    busy->setBusy(true);
    addRow(buttons,
           {new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Add), QStringLiteral("Icon")), busy});
    addRow(buttons, {disabled(new AppButton(AppButton::Kind::Filled, QStringLiteral("Disabled"))),
                     disabled(new AppButton(AppButton::Kind::Outlined, QStringLiteral("Disabled")))});

    // Repeats the kinds above in their destructive form. Calls that pass no kind get a text
    // button, as the delete, focused and disabled samples do.
    QVBoxLayout& destructive = section(QStringLiteral("AppButton, destructive"));
    addRow(destructive, {destructiveButton(QStringLiteral("Filled"), AppButton::Kind::Filled),
                         destructiveButton(QStringLiteral("Tonal"), AppButton::Kind::Tonal)});
    addRow(destructive, {destructiveButton(QStringLiteral("Outlined"), AppButton::Kind::Outlined),
                         destructiveButton(_texts.fbDelete())});
    addRow(destructive, {focusLook(destructiveButton(QStringLiteral("Focused"))),
                         disabled(destructiveButton(QStringLiteral("Disabled")))});

    QVBoxLayout& icons = section(QStringLiteral("AppIconButton"));
    addRow(icons, {new AppIconButton(AppIcons::icon(AppIcons::Name::Search), _texts.miscSearch()),
                   new AppIconButton(AppIcons::icon(AppIcons::Name::Refresh), _texts.miscRefresh()),
                   disabled(new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), _texts.fbDelete()))});

    QVBoxLayout& bars = section(QStringLiteral("AppBar"));
    auto* bar = new AppBar(QStringLiteral("Page title"));
    bar->showBackButton(QStringLiteral("Back"));
    bar->addAction(new AppIconButton(AppIcons::icon(AppIcons::Name::MoreVert), _texts.miscMore()));
    bars.addWidget(bar);
}

void KitGallery::addSelectionControls()
{
    QVBoxLayout& switches = section(QStringLiteral("AppSwitch"));
    // The two checked switches need a further call after they are made, so they are built ahead of
    // the row; the unchecked ones are made inside its list.
    auto* on = named(new AppSwitch, QStringLiteral("Switch on"));
    on->setChecked(true);
    auto* disabledOn = named(new AppSwitch, QStringLiteral("Switch on, disabled"));
    disabledOn->setChecked(true);
    addRow(switches, {named(new AppSwitch, QStringLiteral("Switch off")), on,
                      disabled(named(new AppSwitch, QStringLiteral("Switch off, disabled"))), disabled(disabledOn)});

    QVBoxLayout& tiles = section(QStringLiteral("SwitchTile"));
    auto* tile = new SwitchTile(QStringLiteral("Kill switch"), QStringLiteral("Blocks traffic while reconnecting"));
    tile->setChecked(true);
    tiles.addWidget(tile);
    tiles.addWidget(disabled(new SwitchTile(QStringLiteral("Disabled tile"))));

    QVBoxLayout& segments = section(QStringLiteral("SegmentedSelector"));
    const QStringList periods{QStringLiteral("Day"), QStringLiteral("Week"), QStringLiteral("Month")};
    addRow(segments, {named(new SegmentedSelector(periods), QStringLiteral("Period"))});
    addRow(segments, {disabled(named(new SegmentedSelector(periods), QStringLiteral("Period, disabled")))});

    QVBoxLayout& drops = section(QStringLiteral("AppDropDown"));
    // Each call makes a separate box with the same three entries, so the two samples differ only
    // in their name and in being enabled.
    const auto dropDown = [](const QString& name) {
        auto* box = named(new AppDropDown, name);
        box->addItems({QStringLiteral("Automatic"), QStringLiteral("WireGuard"), QStringLiteral("VLESS")});
        return box;
    };
    addSharedRow(drops, {dropDown(QStringLiteral("Protocol")), disabled(dropDown(QStringLiteral("Disabled")))});
}

void KitGallery::addListsAndCards()
{
    QVBoxLayout& tiles = section(QStringLiteral("ListTile"));
    auto* folder = new ListTile(QStringLiteral("Documents"), QStringLiteral("12 files"));
    folder->setLeadingIcon(AppIcons::icon(AppIcons::Name::Folder));
    tiles.addWidget(folder);
    auto* withAction = new ListTile(QStringLiteral("Trailing control"));
    withAction->setLeadingIcon(AppIcons::icon(AppIcons::Name::ServerRack));
    withAction->setTrailing(new AppIconButton(AppIcons::icon(AppIcons::Name::MoreVert), _texts.miscMore()));
    tiles.addWidget(withAction);
    tiles.addWidget(disabled(new ListTile(QStringLiteral("Disabled"), QStringLiteral("Cannot be tapped"))));

    QVBoxLayout& cards = section(QStringLiteral("AppCard"));
    auto* card = new AppCard;
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(card->contentsMargins());
    auto* title = caption(QStringLiteral("Card title"));
    // The label has no parent yet, so the theme is looked up from the gallery.
    title->setFont(ThemeScope::of(this).font(TextRole::TitleMedium));
    inside->addWidget(title);
    inside->addWidget(caption(QStringLiteral("A raised surface that groups related content.")));
    cards.addWidget(card);
}

void KitGallery::addTextFields()
{
    QVBoxLayout& fields = section(QStringLiteral("AppTextField"));
    auto* empty = new AppTextField(QStringLiteral("Name"));
    empty->setHint(QStringLiteral("My laptop"));
    auto* filled = new AppTextField(QStringLiteral("Server address"));
    filled->setText(QStringLiteral("vpn.example.org"));
    addSharedRow(fields, {empty, filled});
    // The error is set by hand, as nothing here validates the field. 70000 was put in to match it:
    // it lies above 65535, the upper bound the message names.
    auto* error = new AppTextField(QStringLiteral("Port"));
    error->setText(QStringLiteral("70000"));
    error->setErrorText(QStringLiteral("Enter a port from 1 to 65535"));
    auto* secret = new AppTextField(QStringLiteral("Password"));
    secret->setText(QStringLiteral("correct horse"));
    secret->setObscurable(QStringLiteral("Show"), _texts.miscHide());
    addSharedRow(fields, {error, secret});
    auto* readOnly = new AppTextField(QStringLiteral("Device key"));
    readOnly->setText(QStringLiteral("k3y-4b7c-91"));
    readOnly->setReadOnly(true);
    auto* off = new AppTextField(QStringLiteral("Disabled"));
    off->setText(QStringLiteral("Cannot edit"));
    addSharedRow(fields, {readOnly, disabled(off)});
    auto* focused = new AppTextField(QStringLiteral("Focused"));
    focused->setHint(QStringLiteral("Has the keyboard"));
    // Only remembered here. The focus is moved in showEvent, when the page is on screen and can
    // take it.
    _focusedField = focused;
    auto* multi = new AppTextField(QStringLiteral("Note"), AppTextField::Lines::Multi);
    multi->setHint(QStringLiteral("Several lines of text"));
    addSharedRow(fields, {focused, multi});

    QVBoxLayout& searches = section(QStringLiteral("AppSearchField"));
    auto* query = new AppSearchField(_texts.miscSearch(), _texts.miscClear());
    query->setText(QStringLiteral("Amsterdam"));
    searches.addWidget(new AppSearchField(_texts.miscSearch(), _texts.miscClear()));
    searches.addWidget(query);
    searches.addWidget(disabled(new AppSearchField(_texts.miscSearch(), _texts.miscClear())));
}

void KitGallery::addChips()
{
    QVBoxLayout& chips = section(QStringLiteral("AppChip"));
    // The filter chips cover all four combinations of checked and enabled, plus the forced focus
    // look. The two checked ones are made ahead because of their extra call.
    auto* selected = new AppChip(AppChip::Kind::Filter, QStringLiteral("Selected"));
    selected->setChecked(true);
    auto* disabledSelected = new AppChip(AppChip::Kind::Filter, QStringLiteral("Disabled"));
    disabledSelected->setChecked(true);
    addRow(chips, {new AppChip(AppChip::Kind::Filter, QStringLiteral("Filter")), selected,
                   focusLook(new AppChip(AppChip::Kind::Filter, QStringLiteral("Focused")))});
    addRow(chips,
           {disabled(new AppChip(AppChip::Kind::Filter, QStringLiteral("Disabled"))), disabled(disabledSelected)});
    // The lambda captures the gallery for its texts and is used only within this function, so the
    // capture cannot outlive it.
    const auto input = [this](const QString& text) {
        auto* chip = new AppChip(AppChip::Kind::Input, text);
        chip->setRemoveLabel(_texts.myServerForget());
        return chip;
    };
    addRow(chips, {input(QStringLiteral("Firefox")), focusLook(input(QStringLiteral("Focused"))),
                   disabled(input(QStringLiteral("Disabled")))});
}

void KitGallery::addBadgesAndDividers()
{
    QVBoxLayout& badges = section(QStringLiteral("AppBadge"));
    const auto badged = [](AppIcons::Name icon, const QString& name) {
        return new AppIconButton(AppIcons::icon(icon), name);
    };
    // A badge takes the button it marks by reference, so the buttons are kept in variables until
    // the badges are made. The counts give one short number, 3, and one of three digits, 120; the
    // last badge shows a dot.
    auto* count = badged(AppIcons::Name::Notifications, QStringLiteral("Notifications"));
    auto* many = badged(AppIcons::Name::Folder, QStringLiteral("Files"));
    auto* dot = badged(AppIcons::Name::Sync, QStringLiteral("Sync"));
    (new AppBadge(*count))->setCount(3);
    (new AppBadge(*many))->setCount(120);
    (new AppBadge(*dot))->showDot();
    addRow(badges, {count, many, dot});

    QVBoxLayout& dividers = section(QStringLiteral("AppDivider"));
    dividers.addWidget(new AppDivider);
    auto* vertical = new AppDivider(Qt::Vertical);
    // A fixed height makes the line's length independent of the captions beside it.
    vertical->setFixedHeight(24);
    addRow(dividers, {caption(QStringLiteral("Start")), vertical, caption(QStringLiteral("End"))});

    QVBoxLayout& tips = section(QStringLiteral("AppToolTip"));
    // Qt shows tooltips in a window of their own on hover; this is their
    // look, in the palette roles the tooltip window takes.
    auto* tip = caption(QStringLiteral("Tooltip text"));
    tip->setFont(ThemeScope::of(this).font(TextRole::BodySmall));
    // A label paints no background of its own accord, so the background role shows only together
    // with the auto-fill below. Roles are looked up in the palette at painting, so this sample
    // follows a palette change without further code.
    tip->setBackgroundRole(QPalette::ToolTipBase);
    tip->setForegroundRole(QPalette::ToolTipText);
    tip->setAutoFillBackground(true);
    tip->setMargin(6);
    addRow(tips, {tip});
}

void KitGallery::addMenus()
{
    QVBoxLayout& menus = section(QStringLiteral("AppMenu"));
    // The gallery is the parent, so one menu lives as long as the page. The order of the entries
    // matters to paintMenuPreview, which highlights one of them by its index.
    _sampleMenu = new AppMenu(this);
    _sampleMenu->setAccessibleName(QStringLiteral("Sample menu"));
    _sampleMenu->addAction(QStringLiteral("Rename"), AppIcons::icon(AppIcons::Name::Rename), {});
    _sampleMenu->addAction(QStringLiteral("Share"), AppIcons::icon(AppIcons::Name::Share), {});
    _sampleMenu->addAction(QStringLiteral("Copy (disabled)"), AppIcons::icon(AppIcons::Name::Copy), {},
                           {.destructive = false, .enabled = false});
    _sampleMenu->addSeparator();
    _sampleMenu->addAction(_texts.fbDelete(), AppIcons::icon(AppIcons::Name::Delete), {},
                           {.destructive = true, .enabled = true});
    auto* open = new AppButton(AppButton::Kind::Outlined, QStringLiteral("Open menu"));
    connect(open, &AppButton::clicked, this, [this, open] { _sampleMenu->popupUnder(*open); });
    // Has no picture until the first show event, when paintMenuPreview renders the menu into it.
    _menuPreview = new QLabel;
    _menuPreview->setObjectName(QStringLiteral("menuPreview"));
    addRow(menus, {open});
    addRow(menus, {_menuPreview});
}

// Renders the real menu without opening it, so the picture shows the same entries as the popup. It
// changes the menu itself on the way: its highlight, direction, font and size stay as set here.
void KitGallery::paintMenuPreview()
{
    // Both pointers are null until addMenus has run.
    if (_sampleMenu == nullptr || _menuPreview == nullptr) {
        return;
    }
    // Index 1 is Share, after Rename at 0, so the picture includes a highlighted entry. With fewer
    // entries value() would give null, which highlights nothing, where a plain index would be out
    // of range.
    _sampleMenu->setActiveAction(_sampleMenu->actions().value(1));
    // A menu is a window, and windows take neither layout direction nor font from their parent, so
    // both are copied over. This has to come before adjustSize, or the picture would be grabbed at
    // a size worked out for the old font.
    _sampleMenu->setLayoutDirection(layoutDirection());
    _sampleMenu->setFont(ThemeScope::of(this).font(TextRole::BodyLarge));
    _sampleMenu->adjustSize();
    _menuPreview->setPixmap(_sampleMenu->grab());
}

void KitGallery::addDialogs()
{
    // A dialog's panel as it shows in the dialog, at most as wide as a
    // phone's.
    const auto preview = [](DialogCard* card) {
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Caps the panel at 360 however wide the page is.
        card->setMaximumWidth(kGalleryPreviewWidth);
        return card;
    };
    // Without an alignment, a card that is narrower than its section would be centred in it.
    const auto addPreview = [](QVBoxLayout& into, DialogCard* card) { into.addWidget(card, 0, Qt::AlignLeading); };
    // One set of texts serves the inline card and both dialogs opened below, so the preview cannot
    // drift from the real thing.
    const ConfirmDialog::Texts deleteTexts{QStringLiteral("Delete server?"),
                                           QStringLiteral("The server and its settings are removed."),
                                           _texts.premiumCancel(), _texts.fbDelete()};

    QVBoxLayout& confirms = section(QStringLiteral("ConfirmDialog"));
    auto* destructive = preview(new DialogCard(deleteTexts.title));
    destructive->contentLayout()->addWidget(caption(deleteTexts.message));
    destructive->addButton(textButton(deleteTexts.cancel));
    destructive->addButton(destructiveButton(deleteTexts.confirm));
    auto* plain = preview(new DialogCard(QStringLiteral("Reconnect?")));
    plain->contentLayout()->addWidget(caption(QStringLiteral("The new settings take effect after reconnecting.")));
    plain->addButton(textButton(deleteTexts.cancel));
    plain->addButton(textButton(QStringLiteral("Reconnect")));
    addPreview(confirms, destructive);
    addPreview(confirms, plain);
    auto* openConfirm = new AppButton(AppButton::Kind::Outlined, QStringLiteral("Open confirm dialog"));
    // The texts are captured by value because a click comes after this function has returned and
    // its locals are gone. Each click makes a new dialog with the gallery as its parent.
    connect(openConfirm, &AppButton::clicked, this,
            [this, deleteTexts] { (new ConfirmDialog(this, deleteTexts, ConfirmDialog::Kind::Destructive))->open(); });
    auto* openAlert = new AppButton(AppButton::Kind::Outlined, QStringLiteral("Open alert dialog"));
    connect(openAlert, &AppButton::clicked, this, [this, deleteTexts] {
        (new AlertDialog(this, {deleteTexts.title, deleteTexts.message, deleteTexts.cancel, deleteTexts.confirm}))
            ->open();
    });
    addRow(confirms, {openConfirm, openAlert});

    QVBoxLayout& progress = section(QStringLiteral("ProgressDialog"));
    // The caption is fixed text that agrees with the 0.6 passed below, so another fraction would
    // need another caption. Without a value the card says that it is starting, gets a bar of
    // unknown amount and has no cancel button.
    const auto progressCard = [&](std::optional<double> value) {
        auto* card = preview(new DialogCard(QStringLiteral("Downloading update")));
        card->contentLayout()->addWidget(caption(value ? QStringLiteral("60 %") : QStringLiteral("Starting…")));
        auto* bar = new LinearProgress;
        bar->setValue(value);
        card->contentLayout()->addWidget(bar);
        if (value) {
            card->addButton(textButton(_texts.premiumCancel()));
        }
        return card;
    };
    addPreview(progress, progressCard(0.6));
    addPreview(progress, progressCard(std::nullopt));
    auto* openProgress = new AppButton(AppButton::Kind::Outlined, QStringLiteral("Open progress dialog"));
    // The fraction 0.3 agrees with the text "30 %". Nothing here moves it on later, so the dialog
    // keeps the state it was opened with.
    connect(openProgress, &AppButton::clicked, this, [this] {
        auto* dialog = new ProgressDialog(this, QStringLiteral("Downloading update"), QStringLiteral("30 %"));
        dialog->setProgress(0.3);
        dialog->setCancelText(_texts.premiumCancel());
        dialog->open();
    });
    auto* openQr = new AppButton(AppButton::Kind::Outlined, QStringLiteral("Open QR dialog"));
    connect(openQr, &AppButton::clicked, this, [this] {
        (new QrDialog(this, QStringLiteral("https://example.org/share"), QStringLiteral("Scan to open the link"),
                      QStringLiteral("Share link"), _texts))
            ->open();
    });
    addRow(progress, {openProgress, openQr});
}

void KitGallery::addSheetAndSnackBar()
{
    QVBoxLayout& sheets = section(QStringLiteral("BottomSheet"));
    auto* openSheet = new AppButton(AppButton::Kind::Outlined, QStringLiteral("Open half-height sheet"));
    // The content is made inside the handler, so each sheet is given a label of its own and no
    // label is shared between two openings.
    connect(openSheet, &AppButton::clicked, this, [this] {
        auto* content = caption(QStringLiteral("A sheet half the window high."));
        content->setContentsMargins(24, 0, 24, 24);
        auto* sheet = new BottomSheet(this, content);
        sheet->setHeightFraction(0.5);
        sheet->open();
    });
    addRow(sheets, {openSheet});

    QVBoxLayout& snacks = section(QStringLiteral("SnackBarHost"));
    // An empty widget has no size hint and could be laid out with no height at all; the fixed 64
    // keeps room in the page for the snack bar.
    auto* host = new QWidget;
    host->setFixedHeight(64);
    // Borrows the gallery's timer source, which the constructor creates before any section is
    // added.
    auto* snackBar = new SnackBarHost(*host, *_timers);
    snacks.addWidget(host);
    auto* show = new AppButton(AppButton::Kind::Outlined, QStringLiteral("Show snack bar"));
    connect(show, &AppButton::clicked, this,
            [snackBar] { snackBar->showMessage(QStringLiteral("Server saved"), QStringLiteral("Undo"), [] {}); });
    addRow(snacks, {show});
    // Shows a message at once, so the section has a sample before the button is clicked. Its
    // action has an empty handler.
    snackBar->showMessage(QStringLiteral("Server saved"), QStringLiteral("Undo"), [] {});
}

void KitGallery::addProgressAndBars()
{
    QVBoxLayout& circles = section(QStringLiteral("CircularProgress"));
    // One ring has a value and the other is left without one, and the bars below follow the same
    // pattern. A LinearProgress that was never given a value counts as unknown and slides.
    auto* known = new CircularProgress;
    known->setValue(0.7);
    addRow(circles, {known, new CircularProgress});

    QVBoxLayout& lines = section(QStringLiteral("LinearProgress"));
    auto* part = new LinearProgress;
    part->setValue(0.4);
    lines.addWidget(part);
    lines.addWidget(new LinearProgress);
}

void KitGallery::addBanners()
{
    QVBoxLayout& banners = section(QStringLiteral("AppBanner"));
    auto* update =
        new AppBanner(AppIcons::icon(AppIcons::Name::Info),
                      QStringLiteral("A new version is ready. It installs when the app restarts, in about a minute."));
    update->addAction(QStringLiteral("Later"), {});
    update->addAction(QStringLiteral("Restart"), {});
    banners.addWidget(update);
    banners.addWidget(
        new AppBanner(AppIcons::icon(AppIcons::Name::Warning), QStringLiteral("The VPN needs permission to start.")));
}

// Runs at every show, not just the first. The picture is redrawn each time, since palette and
// direction changes are ignored while the page is hidden.
void KitGallery::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    paintMenuPreview();
    if (_focusedField != nullptr) {
        // The Tab reason makes this count as focus from the keyboard, for controls that draw their
        // ring only then. Clearing the pointer afterwards limits it to the first show, so a later
        // one does not pull the focus away from where the user left it.
        _focusedField->setFocus(Qt::TabFocusReason);
        _focusedField = nullptr;
    }
}

void KitGallery::changeEvent(QEvent* event)
{
    QScrollArea::changeEvent(event);
    // The picture is a fixed pixmap and does not follow the theme by itself. Redrawing changes the
    // menu and the label but not the gallery's own palette or direction, so it does not set off
    // this event again.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange) && isVisible()) {
        paintMenuPreview();
    }
}

} // namespace orbvane
