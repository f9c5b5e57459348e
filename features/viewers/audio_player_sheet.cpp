/*
 * Builds the content of the audio sheet and keeps it in step with an AudioSheetModel. The
 * constructor lays out a title row and a stack of three pages, connects the model's change signal
 * to showState, and only then starts the opening of the file. Clicks and drags go to the model as
 * playPause or seek, and their effect comes back as a new view that showState copies into the
 * widgets. showAudioPlayer presents the sheet and waits until it closes; destroying the sheet
 * closes the model.
 */
#include "features/viewers/audio_player_sheet.h"

#include "core/diagnostics/error_reporter.h"
#include "features/screens/screen_context.h"
#include "features/viewers/audio_sheet_model.h"
#include "features/viewers/mpv_player.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/bottom_sheet.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/file_name_text.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orbvane {
namespace {

constexpr int kSide = 20;
constexpr int kTitleIcon = 24;

// Indexes into _body, so the order must match the order in which the constructor adds the three
// pages.
enum SheetPage { sheetLoadingPage, sheetReadyPage, sheetFailedPage };

// The model for callers that pass none. The player itself is made only when the model's init()
// calls the factory.
std::unique_ptr<AudioSheetModel> playerModel(const QString& path, const QString& title)
{
    return std::make_unique<AudioSheetModel>(path, title,
                                             [] { return std::make_unique<MpvPlayer>(MpvPlayer::Options{}); });
}

} // namespace

AudioPlayerSheet::AudioPlayerSheet(const ScreenContext& context, const QString& path, const QString& title,
                                   std::unique_ptr<AudioSheetModel> model, QWidget* parent)
    : QWidget(parent), _model(model ? std::move(model) : playerModel(path, title)), _body(new QStackedWidget(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSide, 0, kSide, kSide);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ThemedIcon(AppIcons::Name::Audio, kTitleIcon, &ColorScheme::primary, this));
    auto* name = new ToneLabel(QString(), TextRole::TitleMedium, ToneLabel::Tone::Plain, this);
    FileNameText::setLabelText(*name, title);
    name->setMinimumWidth(0);
    // With its width hint ignored, a long title is shrunk by the layout instead of widening the
    // sheet and pushing the share button out.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(name, 1);
    auto* share = new AppIconButton(AppIcons::icon(AppIcons::Name::Share), context.texts.fbShare(), this);
    // The context and path are captured by value because the constructor's reference arguments may
    // be gone by the time of a click.
    connect(share, &AppIconButton::clicked, this, [context, path] { context.shareFiles({path}); });
    header->addWidget(share);
    column->addLayout(header);

    auto* loading = new QWidget(_body);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(0, 28, 0, 28);
    loadingColumn->addWidget(new CircularProgress(40, 4, loading), 0, Qt::AlignHCenter);
    _body->addWidget(loading);

    auto* ready = new QWidget(_body);
    // Playback runs left to right in every language: time is not mirrored.
    ready->setLayoutDirection(Qt::LeftToRight);
    auto* readyColumn = new QVBoxLayout(ready);
    readyColumn->setContentsMargins(0, 0, 0, 0);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    _playPause = new AppIconButton(AppIcons::icon(AppIcons::Name::Play), context.texts.viewerPlay(), ready);
    _position = new QSlider(Qt::Horizontal, ready);
    _position->setAccessibleName(context.texts.viewerPosition());
    controls->addWidget(_playPause);
    controls->addWidget(_position, 1);
    readyColumn->addLayout(controls);
    auto* times = new QHBoxLayout;
    times->setContentsMargins(8, 0, 8, 0);
    _positionText = new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Hint, ready);
    _durationText = new ToneLabel(QString(), TextRole::BodySmall, ToneLabel::Tone::Hint, ready);
    times->addWidget(_positionText);
    times->addStretch(1);
    times->addWidget(_durationText);
    readyColumn->addLayout(times);
    _body->addWidget(ready);

    auto* failed = new ToneLabel(context.texts.wcDownloadFailed(), TextRole::BodyMedium, ToneLabel::Tone::Error, _body);
    failed->setContentsMargins(0, 20, 0, 20);
    _body->addWidget(failed);
    column->addWidget(_body);

    connect(_playPause, &AppIconButton::clicked, this, [this] { _model->playPause(); });
    // sliderMoved reports the user's drag and not the values showState sets during playback, so
    // playback does not seek itself. The slider counts in milliseconds.
    connect(_position, &QSlider::sliderMoved, this, [this](int ms) { _model->seek(ms); });
    connect(_model.get(), &NotifierBase::changed, this, &AudioPlayerSheet::showState);
    _playPauseTexts = {context.texts.viewerPlay(), context.texts.viewerPause()};
    // Needs all the widgets and both button texts in place. It runs before init() so that the
    // sheet starts from the model's current view, and after the connection above so that no later
    // change is missed.
    showState();
    ErrorReporter::runDetached(_model->init());
}

AudioPlayerSheet::~AudioPlayerSheet()
{
    // Stops and releases the player right away. An init() still waiting for the file finds the
    // model closed or gone and drops its player.
    _model->close();
}

void AudioPlayerSheet::showState()
{
    const AudioSheetView& view = _model->state();
    // Failure wins over ready; loading is what remains while neither is set.
    _body->setCurrentIndex(view.failed ? sheetFailedPage : view.ready ? sheetReadyPage : sheetLoadingPage);
    _playPause->setIcon(AppIcons::icon(view.playing ? AppIcons::Name::Pause : AppIcons::Name::Play));
    _playPause->setToolTip(view.playing ? _playPauseTexts.second : _playPauseTexts.first);
    // At least 1, so the slider has a range while the duration is still 0; the handle then rests
    // at the start.
    const int maximum = int(std::max<qint64>(1, view.durationMs));
    // Changing the range can move the handle, and during a drag that would be reported as
    // sliderMoved and come back as a seek.
    const QSignalBlocker quiet(_position);
    _position->setMaximum(maximum);
    // While the user holds the handle its value is left alone, otherwise each playback update
    // would pull it away from the drag.
    if (!_position->isSliderDown())
        _position->setValue(int(std::clamp<qint64>(view.positionMs, 0, maximum)));
    _positionText->setText(view.position);
    _durationText->setText(view.duration);
}

// The arguments are taken by value: a coroutine goes on after its caller's expression has ended,
// when references could dangle.
QCoro::Task<void> showAudioPlayer(ScreenContext context, QWidget* anchor, QString path, QString title)
{
    auto* sheet = new AudioPlayerSheet(context, path, title);
    auto presenting = BottomSheet::present(anchor, sheet);
    co_await std::move(presenting);
}

bool AudioPlayerSheet::pageWorkPending() const
{
    // Both flags start as false and the model never clears them once set, so this turns false once
    // and stays false.
    return !_model->state().ready && !_model->state().failed;
}

} // namespace orbvane
