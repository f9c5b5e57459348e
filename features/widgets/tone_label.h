#pragma once

#include "theme/app_theme.h"

#include <QLabel>

namespace orbvane {

// A wrapped text in one of the theme's type roles and text colours: the
// page's own, the hint colour for notes, the error colour for failures, the
// primary colour for a highlighted line (badges), or the text colour of an
// error container for a failure told on one.
// The colour follows the theme when it changes.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    enum class Tone { Plain, Hint, Error, Accent, OnErrorContainer };

    ToneLabel(const QString& text, TextRole role, Tone tone = Tone::Plain, QWidget* parent = nullptr);

    Tone tone() const { return _tone; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();

    TextRole _role;
    Tone _tone;
    bool _applying = false;
};

} // namespace orbvane
