#pragma once

#include "theme/color_scheme.h"

#include <QAbstractButton>

namespace orbvane {

class CircularProgress;

// The four buttons of the kit: filled (the main action), tonal (a strong
// second action), outlined (a plain second action) and text (the least
// weight, in dialogs), each also as a destructive action. Pill-shaped, 40
// high, label in the label-large style with an optional leading icon.
class AppButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Filled, Tonal, Outlined, Text };
    using ContentRole = QColor ColorScheme::*;

    AppButton(Kind kind, const QString& text, QWidget* parent = nullptr);
    AppButton(Kind kind, const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    Kind kind() const { return _kind; }
    // On an inverse surface (a snack bar) the label takes the inverse
    // primary colour, which reads on it in both brightnesses.
    void setOnInverseSurface(bool inverse);
    // The label (and icon) take ROLE's colour while enabled, in place of
    // the kind's: the error colour for a destructive action, a container's
    // text colour for the actions drawn on it. None: the kind's colour.
    void setContentRole(ContentRole role);
    // A destructive action (deleting, signing out everywhere) takes the
    // error colours in place of its kind's: filled on the error colour,
    // tonal on the error container, outlined and text in the error colour.
    void setDestructive(bool destructive);
    bool isDestructive() const { return _destructive; }
    // The label's colour in the current theme while enabled.
    QColor contentColor() const;
    // Replaces the icon with a small spinner while busy (a connect that runs).
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont labelFont() const;
    QRect leadingRect() const;
    void placeSpinner();
    bool hasLeading() const { return _busy || !icon().isNull(); }

    Kind _kind;
    bool _destructive = false;
    bool _busy = false;
    ContentRole _contentRole = nullptr;
    CircularProgress* _spinner = nullptr;
};

} // namespace orbvane
