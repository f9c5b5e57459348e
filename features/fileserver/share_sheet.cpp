/*
 * Turns the model's view into widgets and the widgets' clicks into model calls. A change signal
 * from the model runs showState, which clears the column and builds it again from the new view, so
 * the widgets hold nothing that has to be carried over. Closing takes the same path: a view marked
 * closed makes the sheet emit done, and openShareSheet, which put the sheet into a modal overlay,
 * finishes that overlay in answer.
 */
#include "features/fileserver/share_sheet.h"

#include "core/diagnostics/error_reporter.h"
#include "features/fileserver/retired_widget.h"
#include "features/fileserver/share_link_view.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/heading_label.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/switch_tile.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"
#include "theme/color_scheme.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {

// The model keeps a reference to _questions, so _questions has to stay declared before _model in
// the class. The context is held by reference too and must outlive the sheet.
ShareSheet::ShareSheet(const ScreenContext& context, const QString& path, QWidget* parent)
    : QWidget(parent), _context(context), _questions(this, context.texts),
      _model(fileServerPanelDeps(context.container), context.texts, _questions, path), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("shareSheet"));
    _column->setContentsMargins(16, 8, 16, 16);
    _column->setSpacing(8);
    connect(&_model, &ShareSheetModel::snack, this, [this](const QString& text) {
        _context.snackBars.hideMessage();
        _context.snackBars.showMessage(text);
    });
    connect(&_model, &NotifierBase::changed, this, &ShareSheet::showState);
    // The model published its first view inside its own constructor, before the connection above
    // existed, so the first build has to be called by hand.
    showState();
}

void ShareSheet::showState()
{
    const ShareSheetView& view = _model.state();
    // A closed view is not drawn. The old rows stay in place while the owner of the sheet reacts
    // to done.
    if (view.closed) {
        emit done();
        return;
    }
    // Server changes that leave this sheet's view equal must not rebuild it, as that would fold an
    // opened sub-folder list. _shown starts empty, which equals no view, so the first one is built
    // in any case.
    if (_shown == view)
        return;
    _shown = view;
    // takeAt passes ownership of the layout item but not of its widget, so the two are disposed of
    // separately. The header and the link's buttons sit in nested layouts, which are emptied
    // first; one level is enough for what is built below.
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                retire(child->widget());
                delete child;
            }
        }
        retire(item->widget());
        delete item;
    }
    const AppLocalizations& texts = _context.texts;
    auto* header = new QHBoxLayout;
    header->addWidget(new ThemedIcon(AppIcons::Name::SharedFolder, 24, &ColorScheme::primary, this));
    auto* title = new HeadingLabel(view.header, this);
    title->setObjectName(QStringLiteral("shareSheetTitle"));
    // A folder's name: by the icon, in its own direction (FileNameText).
    title->setElided(true);
    // The Ignored policy drops the text's width from the layout's reckoning, so a long folder name
    // is elided instead of widening the sheet. The stretch of 1 then gives the title the room left
    // beside the icon.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setFont(ThemeScope::of(this).font(TextRole::TitleMedium));
    header->addWidget(title, 1);
    _column->addLayout(header);
    if (view.readOnly) {
        auto* readOnly = new SwitchTile(texts.fsReadOnlyTitle(), texts.fsReadOnlyDesc(), this);
        readOnly->setObjectName(QStringLiteral("shareReadOnly"));
        // The state is set before toggled is connected; the other way round, building a switch
        // that is on would send a setReadOnly call to the model.
        readOnly->setChecked(*view.readOnly);
        readOnly->setLeadingIcon(AppIcons::icon(*view.readOnly ? AppIcons::Name::Visible : AppIcons::Name::Edit));
        connect(readOnly, &SwitchTile::toggled, this,
                [this](bool on) { ErrorReporter::runDetached(_model.setReadOnly(on)); });
        _column->addWidget(readOnly);
    }
    if (view.hint) {
        auto* hint = new ToneLabel(*view.hint, TextRole::BodySmall, ToneLabel::Tone::Hint, this);
        hint->setWordWrap(true);
        _column->addWidget(hint);
    }
    // The model sets openButton just when the folder has no link, so this button and the link
    // block below do not appear together.
    if (view.openButton) {
        auto* open =
            new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Link), texts.fsLinkOpen(), this);
        open->setObjectName(QStringLiteral("shareOpenLink"));
        connect(open, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.openLink()); });
        _column->addWidget(open);
    }
    if (view.link) {
        _column->addWidget(new ShareLinkView(_context, *view.link, view.qrTitle, this));
        auto* actions = new QHBoxLayout;
        auto* refresh =
            new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::Refresh), texts.fsLinkRefresh(), this);
        connect(refresh, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.refreshLink()); });
        actions->addWidget(refresh);
        actions->addStretch(1);
        auto* close =
            new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::Block), texts.fsLinkClose(), this);
        close->setObjectName(QStringLiteral("shareCloseLink"));
        close->setDestructive(true);
        connect(close, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.closeLink()); });
        actions->addWidget(close);
        _column->addLayout(actions);
    }
    // The list starts folded and the tile flips it. With links as the connection's context, the
    // handler goes away together with the widget it uses.
    if (!view.subfolders.isEmpty()) {
        auto* tile =
            new ListTile(texts.fsLinkSubfolderLinks(), texts.fsLinkSubfolderCount(int(view.subfolders.size())), this);
        tile->setLeadingIcon(AppIcons::icon(AppIcons::Name::Folder));
        tile->setTrailingIcon(AppIcons::icon(AppIcons::Name::ExpandMore));
        tile->setTappable(true);
        _column->addWidget(tile);
        auto* links = new QWidget(this);
        auto* linkColumn = new QVBoxLayout(links);
        linkColumn->setContentsMargins(16, 0, 0, 0);
        for (const ShareLinkRow& row : view.subfolders)
            linkColumn->addWidget(new ShareLinkView(_context, row, row.name, links));
        links->hide();
        connect(tile, &ListTile::clicked, links, [links] { links->setVisible(!links->isVisible()); });
        _column->addWidget(links);
    }
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the screen context outlives its screens
QCoro::Task<void> openShareSheet(const ScreenContext& context, QWidget* anchor, QString path)
{
    auto* content = new ShareSheet(context, path);
    // The overlay can be destroyed before the content reports done. It is the receiver of the
    // connection and is also held by a QPointer, so finish is not called on a dead object.
    QPointer<ModalOverlay> sheet(new BottomSheet(anchor, content));
    QObject::connect(content, &ShareSheet::done, sheet.data(), [sheet] {
        if (sheet)
            sheet->finish();
    });
    auto showing = ModalOverlay::openUntilClosed(sheet);
    // The coroutine resumes when the overlay has closed, which is what lets a caller wait for the
    // end of the sheet.
    co_await std::move(showing);
}

} // namespace orbvane
