#pragma once

#include <QPointer>
#include <QProxyStyle>

class QWidget;

namespace orbvane {

// The kit's scroll bars: a thin track without arrow buttons and a rounded
// thumb in the outline colour of the widget's palette (the theme's, handed
// down by the theme scope), darker while hovered or dragged. Every scroll
// bar in the window of `host` takes it as it is polished or shown, for as long as
// `host` lives.
class ScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int extent = 10;
    static constexpr int minThumb = 32;

    explicit ScrollBarStyle(QWidget& host);
    ~ScrollBarStyle() override;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _host;
};

} // namespace orbvane
