#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace orbvane {

// Tooltips in the theme: the inverse surface with its text colour, in the
// body-small font. Qt draws every tooltip with one palette and font for the
// whole application, so they are set from the theme of the widget whose
// tooltip is about to show.
class AppToolTip : public QObject {
    Q_OBJECT
public:
    // Styles the tooltips Qt shows on its own (a widget's toolTip on hover)
    // for every widget under `host`, for as long as `host` lives.
    explicit AppToolTip(QWidget& host);

    // Shows `text` near `globalPos` for `widget`, styled from its theme;
    // it goes when the pointer leaves `area` (in widget coordinates).
    static void show(QWidget& widget, const QPoint& globalPos, const QString& text, const QRect& area = QRect());
    // Sets the tooltip palette and font from the theme of `widget`.
    static void applyTheme(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _host;
};

} // namespace orbvane
