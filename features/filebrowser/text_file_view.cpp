/*
 * Reads one file in the background and shows the result as linkified text or as a fallback widget.
 * The constructor builds a stack that starts on a progress page and queues a single read; show()
 * receives the result on the widget's side, picks the page and emits shown(). The mode only
 * decides which reader runs, and so whether a result without text is possible.
 */
#include "features/filebrowser/text_file_view.h"

#include "core/concurrency/executors.h"
#include "core/files/file_kinds.h"
#include "core/files/text_preview.h"
#include "features/filebrowser/linkified_text.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QFontDatabase>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kTextFilePadding = 16;

} // namespace

TextFileView::TextFileView(QString path, Mode mode, Executors& executors, Platform& platform,
                           const AppLocalizations& texts, QWidget* fallback, QWidget* parent)
    : QWidget(parent), _path(std::move(path)), _platform(platform), _pages(new QStackedWidget(this)),
      _fallback(fallback),
      _openLink(new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::OpenExternal), texts.fbOpenLink(),
                              this)),
      _body(new LinkifiedText(platform, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_pages);
    auto* waiting = new QWidget(_pages);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new CircularProgress(40, 4, waiting), 0, Qt::AlignCenter);
    // This is page 0, shown until the read ends; the text page added next is page 1, the number
    // show() selects.
    _pages->addWidget(waiting);
    auto* textPage = new QWidget(_pages);
    auto* textColumn = new QVBoxLayout(textPage);
    textColumn->setContentsMargins(kTextFilePadding, kTextFilePadding, kTextFilePadding, kTextFilePadding);
    textColumn->addWidget(_openLink, 0, Qt::AlignLeading);
    textColumn->addWidget(_body, 1);
    _pages->addWidget(textPage);
    // The stack becomes the fallback's parent here, and the QPointer turns null should the widget
    // be deleted elsewhere.
    if (_fallback)
        _pages->addWidget(_fallback);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pixelSize() is -1 for a font sized in points, and then 13 is used; a theme size of 14 pixels
    // is taken as it is.
    mono.setPixelSize(ThemeScope::of(this).font(TextRole::BodyMedium).pixelSize() > 0
                          ? ThemeScope::of(this).font(TextRole::BodyMedium).pixelSize()
                          : 13);
    _body->setFont(mono);
    _body->setAccessibleName(nameOfText());
    _openLink->setAccessibleName(texts.fbOpenLink());
    _openLink->hide();
    // The address is looked up at the click, since it is not known until show() has run.
    connect(_openLink, &QAbstractButton::clicked, this, [this] {
        if (_goToLink)
            openExternalUrl(_platform, *_goToLink);
    });
    // The read may outlast this widget, so the worker gets only a copy of the path, and the
    // continuation checks the guarded pointer before calling show().
    QPointer<TextFileView> self(this);
    const QString file = _path;
    if (mode == Mode::plain) {
        // Wrapping the preview in an optional gives both modes the same result type; the plain
        // reader reports a failure as text, so the fallback is for the other mode.
        executors.runIo([file] { return std::optional<QString>(readTextPreview(file)); })
            .then(this, [self](const std::optional<QString>& text) {
                if (self)
                    self->show(text);
            });
    } else {
        executors.runIo([file] { return readAutoTextPreview(file); })
            .then(this, [self](const std::optional<QString>& text) {
                if (self)
                    self->show(text);
            });
    }
}

QString TextFileView::nameOfText() const
{
    // The later of the two separators counts: in "C:\docs/a.txt" they stand at 2 and 7, so the
    // name starts at 8 and is "a.txt". Without a separator both searches give -1 and the whole
    // path is the name.
    const qsizetype cut = std::max(_path.lastIndexOf(QLatin1Char('/')), _path.lastIndexOf(QLatin1Char('\\')));
    return _path.mid(cut + 1);
}

void TextFileView::show(const std::optional<QString>& text)
{
    // Set before shown() is emitted, so a listener that asks pageWorkPending() already gets false.
    _read = true;
    _text = text;
    if (!text) {
        if (_fallback)
            _pages->setCurrentWidget(_fallback);
        emit shown();
        return;
    }
    // The name decides first: an address inside a file not named as a shortcut stays an ordinary
    // link in the text, and the button stays hidden.
    _goToLink = isUrlShortcutName(nameOfText()) ? urlFromShortcut(*text) : std::nullopt;
    _openLink->setVisible(_goToLink.has_value());
    _body->setLinkifiedText(*text);
    _pages->setCurrentIndex(1);
    emit shown();
}

} // namespace orbvane
