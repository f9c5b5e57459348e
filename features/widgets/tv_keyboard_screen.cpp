/*
 * Shows a full-window keyboard and hands the finished text to a waiting coroutine. Keys change one
 * text buffer and two flags, shift and symbols; a change of text redraws the display line, while a
 * change of flag rebuilds the character rows first. The wide keys sit outside those rows and so
 * survive a rebuild. Done finishes the overlay with the buffer, Cancel without a value.
 */
#include "features/widgets/tv_keyboard_screen.h"

#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/tv_key.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbvane {
namespace {

const QList<QStringList>& letterRows()
{
    static const QList<QStringList> rows{
        {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
        {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
        {"a", "s", "d", "f", "g", "h", "j", "k", "l"},
        {"z", "x", "c", "v", "b", "n", "m"},
        {"@", ".", "_", "-"},
    };
    return rows;
}

const QList<QStringList>& symbolRows()
{
    static const QList<QStringList> rows{
        {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
        {"@", ".", "_", "-", "+", "=", "#", "%", "&", "*"},
        {"!", "?", ",", ";", ":", "/", "\\", "(", ")"},
        {"$", "^", "~", "`", "'", "\"", "<", ">"},
    };
    return rows;
}

// Cancel leaves an invalid QVariant and gives nullopt. Done carries a string, so text erased to
// nothing still comes back as an empty string.
QCoro::Task<std::optional<QString>> typedText(QPointer<ModalOverlay> keyboard)
{
    auto closed = ModalOverlay::openAndWait(std::move(keyboard));
    const QVariant result = co_await std::move(closed);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

} // namespace

// The initialisers run in the order the members are declared, so _rows must stay declared before
// _rowsLayout, which is built on it. The letters label is kept because refresh needs it after the
// constructor, and l10n is not stored.
TvKeyboardScreen::TvKeyboardScreen(QWidget* anchor, const QString& title, const QString& initial, bool obscure,
                                   const AppLocalizations& l10n)
    : ModalOverlay(anchor), _text(initial), _obscure(obscure), _lettersLabel(l10n.miscKeyboardLetters()),
      _page(new QWidget(this)), _display(new QLabel), _rows(new QWidget), _rowsLayout(new QVBoxLayout(_rows)),
      _shiftKey(new TvKey(QString(), true)), _layoutKey(new TvKey(QString(), true)),
      _spaceKey(new TvKey(l10n.miscKeyboardSpace(), true)), _backspaceKey(new TvKey(QStringLiteral("⌫"), true)),
      _cancel(new AppButton(AppButton::Kind::Outlined, l10n.myServerCancel())),
      _done(new AppButton(AppButton::Kind::Filled, l10n.familyDone()))
{
    setObjectName(QStringLiteral("tvKeyboard"));
    setScrimOpacity(0);
    auto* layout = new QVBoxLayout(_page);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(12);
    layout->addWidget(new AppBar(title));

    _display->setObjectName(QStringLiteral("tvKeyboardDisplay"));
    _display->setTextFormat(Qt::PlainText);
    _display->setFont(ThemeScope::of(this).font(TextRole::TitleLarge));
    _display->setContentsMargins(12, 8, 12, 8);
    // The width hint is ignored so that a long text cannot widen the page; refresh cuts it to the
    // width the layout gives.
    _display->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* displayRow = new QHBoxLayout;
    displayRow->setContentsMargins(16, 0, 16, 0);
    displayRow->addWidget(_display);
    layout->addLayout(displayRow);

    _rowsLayout->setSpacing(2);
    _rowsLayout->setContentsMargins(8, 0, 8, 0);
    auto* wideRow = new QHBoxLayout;
    wideRow->setSpacing(2);
    wideRow->addStretch(1);
    for (TvKey* key : {_shiftKey, _layoutKey, _spaceKey, _backspaceKey}) {
        wideRow->addWidget(key);
    }
    wideRow->addStretch(1);
    auto* keys = new QWidget;
    auto* keysLayout = new QVBoxLayout(keys);
    keysLayout->setContentsMargins(0, 0, 0, 0);
    keysLayout->setSpacing(2);
    keysLayout->addStretch(1);
    keysLayout->addWidget(_rows);
    keysLayout->addLayout(wideRow);
    keysLayout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(keys);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    // A scroll area scrolls on arrow keys; here they move between keys.
    scroll->installEventFilter(this);
    _scroll = scroll;
    // On a small window the focused key scrolls into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && _scroll->isAncestorOf(now)) {
            _scroll->ensureWidgetVisible(now);
        }
    });
    keys->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->setSpacing(12);
    _cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_done, 1);
    layout->addLayout(buttons);

    _shiftKey->setObjectName(QStringLiteral("tvKeyShift"));
    _layoutKey->setObjectName(QStringLiteral("tvKeyLayout"));
    _spaceKey->setObjectName(QStringLiteral("tvKeySpace"));
    _backspaceKey->setObjectName(QStringLiteral("tvKeyBackspace"));
    connect(_shiftKey, &TvKey::clicked, this, [this] {
        // Shift stays on until pressed again: type does not clear it.
        _shift = !_shift;
        buildRows();
    });
    connect(_layoutKey, &TvKey::clicked, this, [this] {
        _symbols = !_symbols;
        buildRows();
    });
    connect(_spaceKey, &TvKey::clicked, this, [this] { type(QStringLiteral(" ")); });
    connect(_backspaceKey, &TvKey::clicked, this, &TvKeyboardScreen::backspace);
    connect(_cancel, &AppButton::clicked, this, [this] { finish(); });
    connect(_done, &AppButton::clicked, this, [this] { finish(_text); });
    buildRows();
}

// Replaces the character rows to match the shift and layout flags. The focused cell is noted first
// because deleting its key loses it; once the new rows stand, the focus goes to the nearest
// matching cell.
void TvKeyboardScreen::buildRows()
{
    // Keep the focus on the same place of the rows across a rebuild.
    int focusRow = -1;
    int focusColumn = -1;
    for (int r = 0; r < _rowsLayout->count(); ++r) {
        QLayout* row = _rowsLayout->itemAt(r)->layout();
        for (int c = 0; row != nullptr && c < row->count(); ++c) {
            if (row->itemAt(c)->widget() != nullptr && row->itemAt(c)->widget()->hasFocus()) {
                focusRow = r;
                focusColumn = c;
            }
        }
    }
    while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* cell = row->takeAt(0)) {
                // Keys are deleted at once, so this must not run from a character key's own click.
                // Its callers are the constructor and the shift and layout keys, which are not in
                // these rows.
                delete cell->widget();
                delete cell;
            }
        }
        // Here the item is the row layout itself. It had to be emptied first, as deleting a layout
        // does not delete the widgets in it.
        delete item;
    }

    const QList<QStringList>& rows = _symbols ? symbolRows() : letterRows();
    for (int r = 0; r < rows.size(); ++r) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addStretch(1);
        for (const QString& character : rows[r]) {
            auto* key = new TvKey(_shift ? character.toUpper() : character, false, _rows);
            // The lambda holds the unshifted character; type applies the shift, so label and typed
            // text agree.
            connect(key, &TvKey::clicked, this, [this, character] { type(character); });
            row->addWidget(key);
            // Two items mean the leading stretch and one key, so this is "q" or, with symbols,
            // "@". The proxy is set on each rebuild because the old key is gone.
            if (r == 1 && row->count() == 2) {
                // The first key of the second row takes the focus on opening.
                setFocusProxy(key);
            }
        }
        row->addStretch(1);
        _rowsLayout->addLayout(row);
    }
    if (focusRow >= 0) {
        // Letters have five rows, symbols four, counted from 0. From "-" at row 4, column 4 the
        // row becomes 3 and the focus lands on "`". From ">" at row 3, column 8 the column becomes
        // 7, since that letter row ends at "m".
        QLayout* row = _rowsLayout->itemAt(std::min(focusRow, _rowsLayout->count() - 1))->layout();
        // Columns count the leading stretch; the last key is before the
        // trailing one.
        const int column = std::clamp(focusColumn, 1, row->count() - 2);
        row->itemAt(column)->widget()->setFocus(Qt::OtherFocusReason);
    }
    refresh();
}

void TvKeyboardScreen::type(const QString& character)
{
    _text += _shift ? character.toUpper() : character;
    refresh();
}

void TvKeyboardScreen::backspace()
{
    if (_text.isEmpty()) {
        return;
    }
    _text.chop(1);
    refresh();
}

QString TvKeyboardScreen::displayText() const
{
    // No cursor bar is added to an empty text. Otherwise "ab1" shows as "ab1|", or as "•••|" when
    // obscured.
    if (_text.isEmpty()) {
        return QStringLiteral(" ");
    }
    const QString shown = _obscure ? QString(_text.size(), QChar(0x2022)) : _text;
    return shown + QLatin1Char('|');
}

// Labels follow the shift, so while it is on "Q" is found and "q" is not. The wide keys are not
// children of _rows and are never found here.
TvKey* TvKeyboardScreen::key(const QString& label) const
{
    for (TvKey* key : _rows->findChildren<TvKey*>()) {
        if (key->text() == label) {
            return key;
        }
    }
    return nullptr;
}

void TvKeyboardScreen::refresh()
{
    _shiftKey->setText(_shift ? QStringLiteral("aA") : QStringLiteral("Aa"));
    _layoutKey->setText(_symbols ? _lettersLabel : QStringLiteral("#+="));
    // The label's 12-pixel side margins come off its width, so at 24 pixels or less there is no
    // room and the text is set uncut.
    const int room = _display->contentsRect().width();
    const QString shown = displayText();
    _display->setText(room > 0 ? _display->fontMetrics().elidedText(shown, Qt::ElideRight, room) : shown);
}

QRect TvKeyboardScreen::panelRect() const
{
    return rect();
}

void TvKeyboardScreen::layoutPanel()
{
    _page->setGeometry(rect());
    refresh();
}

bool TvKeyboardScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _scroll && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right) {
            // The arrow goes to this screen's own key handler, and returning true then keeps it
            // from the scroll area.
            keyPressEvent(keyEvent);
            return true;
        }
    }
    return ModalOverlay::eventFilter(watched, event);
}

void TvKeyboardScreen::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.fillRect(rect(), colors.surface);
    // The display line's border, drawn here under the transparent label.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.outline, 1));
    // The label is nested in the page, so its corner is mapped to this widget. The half-pixel
    // inset keeps the 1-pixel line inside it: a label from 16 to 216 gets its line centred on 16.5
    // and 215.5.
    const QRectF display = QRectF(QRect(_display->mapTo(this, QPoint(0, 0)), _display->size()));
    painter.drawRoundedRect(display.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

QCoro::Task<std::optional<QString>> showTvKeyboard(QWidget* anchor, const QString& initial, bool obscure,
                                                   const QString& title, const AppLocalizations& l10n)
{
    return typedText(new TvKeyboardScreen(anchor, title, initial, obscure, l10n));
}

} // namespace orbvane
