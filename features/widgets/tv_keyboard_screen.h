#pragma once

#include "features/widgets/modal_overlay.h"

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace orbvane {

class AppButton;
class AppLocalizations;
class TvKey;

// A full-screen keyboard for typing with a remote or a game pad: the title,
// a one-line display of the text, rows of keys in a letter or a symbol
// layout, a row of shift, layout switch, space and backspace, and Cancel and
// Done at the bottom.
class TvKeyboardScreen : public ModalOverlay {
    Q_OBJECT
public:
    TvKeyboardScreen(QWidget* anchor, const QString& title, const QString& initial, bool obscure,
                     const AppLocalizations& l10n);

    QString text() const { return _text; }
    bool isShifted() const { return _shift; }
    bool isSymbolLayout() const { return _symbols; }
    // What the display line shows.
    QString displayText() const;
    // The key typing `label` (as shown), or none.
    TvKey* key(const QString& label) const;
    TvKey* shiftKey() const { return _shiftKey; }
    TvKey* layoutKey() const { return _layoutKey; }
    TvKey* spaceKey() const { return _spaceKey; }
    TvKey* backspaceKey() const { return _backspaceKey; }
    AppButton* cancelButton() const { return _cancel; }
    AppButton* doneButton() const { return _done; }

    // Appends `character`, upper-cased while shift is set.
    void type(const QString& character);
    // Removes the last character; nothing on an empty text.
    void backspace();

    QRect panelRect() const override;

protected:
    void layoutPanel() override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRows();
    void refresh();

    QString _text;
    bool _obscure;
    bool _shift = false;
    bool _symbols = false;
    QString _lettersLabel;
    QWidget* _page;
    QLabel* _display;
    QWidget* _rows;
    QVBoxLayout* _rowsLayout;
    QScrollArea* _scroll = nullptr;
    TvKey* _shiftKey;
    TvKey* _layoutKey;
    TvKey* _spaceKey;
    TvKey* _backspaceKey;
    AppButton* _cancel;
    AppButton* _done;
};

// Opens the keyboard over the window of `anchor`; completes with the text on
// Done, none on Cancel or Escape.
QCoro::Task<std::optional<QString>> showTvKeyboard(QWidget* anchor, const QString& initial, bool obscure,
                                                   const QString& title, const AppLocalizations& l10n);

} // namespace orbvane
