/*
 * Builds the two-tab QR page and keeps it in step with its model. The model owns the tab, code,
 * countdown and messages; the widgets send it user actions, and its changed signal brings
 * showState() round to redraw from the current state. Camera frames bypass that path and go
 * straight to the preview. The model starts on the first show event rather than in the
 * constructor. A finished sign-in leaves through close(), which packs it as JSON text into the
 * popped value, and resultOf() unpacks it on the receiving side.
 */
#include "features/account/qr_link_screen.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/account/kit_account_questions.h"
#include "features/container/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/servers/camera_frame_source.h"
#include "features/servers/qr_preview.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_card.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/qr_code_view.h"
#include "features/widgets/segmented_selector.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace orbvane {

// Designated initializers must follow the declaration order of the struct's fields, so reordering
// them in QrLinkModelDeps means reordering them here too.
QrLinkModelDeps qrLinkModelDeps(AppContainer& container)
{
    return {.routing = container.core().routing(),
            .billing = container.core().billing(),
            .vpnChannel = container.graph().vpnChannel(),
            .executors = container.core().executors()};
}

QrLinkScreen::QrLinkScreen(const ScreenContext& context, QrLinkMode mode, std::unique_ptr<QrFrameSource> scanner,
                           QWidget* parent)
    : Screen(context, parent), _dialogs(std::make_unique<KitAccountQuestions>(this, context))
{
    const AppLocalizations& texts = context.texts;
    // The mode picks the wording throughout the constructor: addDevice gets the texts for linking
    // another device, and any other mode the sign-in texts. The layout is the same for both.
    const bool signedIn = mode == QrLinkMode::addDevice;
    setObjectName(QStringLiteral("page:qr-link"));
    const QString title = signedIn ? texts.qrLinkTitleAddDevice() : texts.qrLinkTitleSignIn();
    setWindowTitle(title);
    if (!scanner)
        scanner = std::make_unique<CameraFrameSource>();
    // The model gets a reference to *_dialogs, which the initializer list has already created.
    // _dialogs is also declared before _model in the class, so it is destroyed after it; keep that
    // order.
    _model = std::make_unique<QrLinkModel>(mode, qrLinkModelDeps(context.container), *_dialogs, std::move(scanner),
                                           context.container.timers(), texts, QrLinkModel::Intervals{});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new AppBar(title, this);
    bar->setObjectName(QStringLiteral("pageAppBar"));
    column->addWidget(bar);
    // The order of the tabs is the order of the pages added to _pages below: index 0 is the code,
    // index 1 the scanner. showState() applies one index to both, so a new tab needs its page at
    // the same position.
    _tabs =
        new SegmentedSelector({signedIn ? texts.qrLinkTabShowCode() : texts.qrLinkTabMyCode(), texts.qrLinkTabScan()});
    _tabs->setObjectName(QStringLiteral("qrLinkTabs"));
    _tabs->setAccessibleName(title);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(16, 8, 16, 8);
    tabRow->addWidget(_tabs);
    column->addLayout(tabRow);

    _pages = new QStackedWidget(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* codePage = new QWidget;
    // The hint takes index 0 and the stretch comes last. showState() inserts the changing content
    // at index 1, between the two, so anything added above the hint would shift that position.
    _codeBox = new QVBoxLayout(codePage);
    _codeBox->setContentsMargins(24, 16, 24, 16);
    _codeBox->setSpacing(16);
    auto* hint =
        new ToneLabel(signedIn ? texts.qrLinkHintShowAddDevice() : texts.qrLinkHintShowSignIn(), TextRole::BodyMedium);
    hint->setObjectName(QStringLiteral("qrLinkHint"));
    hint->setAlignment(Qt::AlignCenter);
    _codeBox->addWidget(hint);
    _codeBox->addStretch(1);
    scroll->setWidget(codePage);
    _pages->addWidget(scroll);

    auto* scanPage = new QWidget;
    auto* scanColumn = new QVBoxLayout(scanPage);
    scanColumn->setContentsMargins(0, 0, 0, 16);
    _preview = new QrPreview;
    _preview->setObjectName(QStringLiteral("qrLinkPreview"));
    scanColumn->addWidget(_preview, 1);
    _cameraError = new ToneLabel(QString(), TextRole::BodyMedium);
    _cameraError->setObjectName(QStringLiteral("qrLinkCameraError"));
    _cameraError->setAlignment(Qt::AlignCenter);
    scanColumn->addWidget(_cameraError, 1);
    auto* scanHint = new ToneLabel(signedIn ? texts.qrLinkHintScanAddDevice() : texts.qrLinkHintScanSignIn(),
                                   TextRole::BodySmall, ToneLabel::Tone::Hint);
    scanHint->setAlignment(Qt::AlignCenter);
    scanColumn->addWidget(scanHint);
    _pages->addWidget(scanPage);
    column->addWidget(_pages, 1);

    // A tab click only tells the model. The page itself switches when the model reports the change
    // and showState() applies view.tab.
    connect(_tabs, &SegmentedSelector::selectionChanged, this, [this](int index) { _model->setTab(index); });
    // Frames skip the model's state on purpose of cost: going through showState() would rebuild
    // the code tab for every picture.
    connect(&_model->scanner(), &QrFrameSource::frameReady, _preview, &QrPreview::showFrame);
    connect(_model.get(), &NotifierBase::changed, this, &QrLinkScreen::showState);
    _model->setSnackSink([this](const ShownText& text) { this->context().snackBars.showMessage(text.text); });
    _model->setCloseSink([this](std::optional<AppLoginResult> result) { close(std::move(result)); });
    // Draws the model's initial state, since changed fires only for later changes; without this
    // the code tab would hold nothing but its hint.
    showState();
}

// Defaulted here rather than in the header, because destroying the unique_ptr to
// KitAccountQuestions needs the complete type and the header only forward-declares it.
QrLinkScreen::~QrLinkScreen() = default;

// The reverse of close(): the popped value is the JSON text of an AppLoginResult. Anything that
// can't be read as one gives none instead of an exception.
std::optional<AppLoginResult> QrLinkScreen::resultOf(const std::optional<QVariant>& popped)
{
    // Covers both a page that popped no value and one that close() popped with an invalid
    // QVariant, whose toString() is empty.
    if (!popped || popped->toString().isEmpty())
        return std::nullopt;
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value, tested next.
    const auto json = nlohmann::ordered_json::parse(popped->toString().toStdString(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    // Text may be valid JSON and still lack the shape of a login result; an exception from
    // fromJson() then also counts as no result.
    try {
        return AppLoginResult::fromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void QrLinkScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    // Qt sends a show event each time the widget is shown again, for example on return from a page
    // above it. The flag keeps the model from being started twice.
    if (!_started) {
        _started = true;
        _model->start();
    }
}

void QrLinkScreen::close(std::optional<AppLoginResult> result)
{
    // pop() works on the top of the stack, so closing while another page lies above would remove
    // that page instead. Such a call leaves _popped false, and a later close can still succeed.
    if (_popped || context().pages.top() != this)
        return;
    // Set before pop(), so a further close request arriving during or after the pop returns at the
    // check above.
    _popped = true;
    const QVariant value = result ? QVariant(QString::fromStdString(result->toJson().dump())) : QVariant();
    context().pages.pop(value);
}

// Redraws the page from the model's state. Tabs, preview and camera error are updated in place,
// while the middle of the code tab is rebuilt on each call, so no pointers to its widgets may be
// kept between calls.
void QrLinkScreen::showState()
{
    const QrLinkView& view = _model->state();
    const AppLocalizations& texts = context().texts;
    _tabs->setSelectedIndex(view.tab);
    _pages->setCurrentIndex(view.tab);
    _cameraError->setText(view.cameraError.text);
    // The error label and the preview share one place in the layout, and exactly one of them is
    // visible: an empty error shows the preview.
    _cameraError->setVisible(!view.cameraError.isEmpty());
    _preview->setVisible(view.cameraError.isEmpty());

    delete _codeContent;
    _codeContent = new QWidget;
    auto* box = new QVBoxLayout(_codeContent);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    // A result wins over an error when both are set. With result empty and error "x", the card
    // shows "x" in the Tertiary tone under the name qrLinkError; with both empty, the code or the
    // spinner is shown.
    const ShownText& message = !view.result.isEmpty() ? view.result : view.error;
    if (!message.isEmpty()) {
        auto* card = new AppCard;
        card->setTone(view.result.isEmpty() ? AppCard::Tone::Tertiary : AppCard::Tone::Primary);
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(16, 16, 16, 16);
        auto* text = new ToneLabel(message.text, TextRole::BodyLarge,
                                   view.result.isEmpty() ? ToneLabel::Tone::Error : ToneLabel::Tone::Plain);
        text->setObjectName(view.result.isEmpty() ? QStringLiteral("qrLinkError") : QStringLiteral("qrLinkResult"));
        text->setAlignment(Qt::AlignCenter);
        inside->addWidget(text);
        box->addWidget(card);
        auto* renew =
            new AppButton(AppButton::Kind::Outlined, AppIcons::icon(AppIcons::Name::Refresh), texts.qrLinkNewCode());
        renew->setObjectName(QStringLiteral("qrLinkNewCode"));
        connect(renew, &AppButton::clicked, this, [this] { _model->renewCode(); });
        box->addWidget(renew, 0, Qt::AlignHCenter);
    } else if (!view.code) {
        // No message and no code yet: the spinner stands in until the model publishes one or the
        // other.
        box->addWidget(new CircularProgress, 0, Qt::AlignHCenter);
    } else {
        auto* code = new QrCodeView(view.payload.toUtf8(), 240);
        code->setAccessibleName(texts.qrLinkTabMyCode());
        box->addWidget(code, 0, Qt::AlignHCenter);
        auto* left = new ToneLabel(texts.qrLinkExpiresIn(view.secondsLeft), TextRole::BodySmall, ToneLabel::Tone::Hint);
        left->setObjectName(QStringLiteral("qrLinkExpiresIn"));
        left->setAlignment(Qt::AlignCenter);
        box->addWidget(left);
    }
    // Index 1 is right below the hint. Deleting the old content took it out of the layout, so the
    // stretch has moved back to index 1 and is pushed down again here.
    _codeBox->insertWidget(1, _codeContent);
}

} // namespace orbvane
