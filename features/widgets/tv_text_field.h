#pragma once

#include "features/widgets/app_card.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>

#include <functional>

class QLabel;

namespace orbvane {

// A text field for a remote control: a card with one row (a keyboard icon,
// the label, and under it the value on one line, its characters as "•"
// when it is a secret, or "tap OK to enter" in the outline colour while it
// is empty). Selecting it (a click, Return, Space or the remote's OK) opens
// the on-screen keyboard; the text it is left with goes to onChanged, and
// nothing when the keyboard is left without it. The field keeps no text of
// its own: its owner sets the new value back with setValue().
class TvTextField : public AppCard {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString value;
        std::function<void(const QString&)> onChanged;
        bool obscure = false;
        // Takes the keyboard focus when first shown.
        bool autofocus = false;
    };

    TvTextField(Options options, const AppLocalizations& texts, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const { return _options.value; }
    // What the row's second line shows.
    QString shownText() const;
    bool showsHint() const { return _options.value.isEmpty(); }
    // Opens the keyboard, as selecting the field does.
    void activate();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showValue();
    static QCoro::Task<void> edit(QPointer<TvTextField> field);

    Options _options;
    AppLocalizations _texts;
    QLabel* _title;
    QLabel* _subtitle;
    bool _focusedOnce = false;
    bool _pressed = false;
};

} // namespace orbvane
