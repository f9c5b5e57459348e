#include "features/widgets/app_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace orbvane {
namespace {

// Renders the icon's outline at whatever size it is asked for, so it stays
// sharp at every scale of the screen.
class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(QByteArray svg) : _svg(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        QSvgRenderer renderer(_svg);
        renderer.render(painter, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap result(size);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }

    QIconEngine* clone() const override { return new SvgIconEngine(_svg); }

private:
    QByteArray _svg;
};

const char* shapeOf(AppIcons::Name name)
{
    switch (name) {
    case AppIcons::Name::AwardBadge:
        return R"(<circle cx="12" cy="9" r="5.5"/><circle cx="12" cy="9" r="2.2"/>)"
               R"(<path d="M8.6 13.3 7.2 21l4.8-2.6 4.8 2.6-1.4-7.7"/>)";
    case AppIcons::Name::House:
        return R"(<path d="M4 10.5 12 4l8 6.5V20a1 1 0 0 1-1 1h-4.5v-6h-5v6H5a1 1 0 0 1-1-1z"/>)";
    case AppIcons::Name::SharedFolder:
        return R"(<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2h8.5A1.5 1.5 0 0 1 21 8.5v9a1.5 1.5 0 0 1-1.5 1.5h-15)"
               R"(A1.5 1.5 0 0 1 3 17.5z"/><circle cx="14" cy="11.3" r="1.7"/>)"
               R"(<path d="M10.8 16.6c.5-1.5 1.7-2.4 3.2-2.4s2.7.9 3.2 2.4"/>)";
    case AppIcons::Name::Cloud:
        return R"(<path d="M7 19h10.5a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.4 10.1 4.5 4.5 0 0 0 7 19z"/>)";
    case AppIcons::Name::Tune:
        return R"(<path d="M4 7h9M17 7h3M4 12h3M11 12h9M4 17h11M19 17h1"/>)"
               R"(<circle cx="15" cy="7" r="2"/><circle cx="9" cy="12" r="2"/><circle cx="17" cy="17" r="2"/>)";
    case AppIcons::Name::ServerRack:
        return R"(<rect x="4" y="4" width="16" height="7" rx="1.5"/><rect x="4" y="13" width="16" height="7" rx="1.5"/>)"
               R"(<path d="M12 7.5h4.5M12 16.5h4.5"/>)"
               R"(<circle cx="8" cy="7.5" r="1" fill="black" stroke="none"/>)"
               R"(<circle cx="8" cy="16.5" r="1" fill="black" stroke="none"/>)";
    case AppIcons::Name::Gear:
        return R"(<path d="M19.25 10.53 21.42 10.77 21.42 13.23 19.25 13.47 18.17 16.09 19.53 17.79 17.79 19.53 16.09 18.17)"
               R"( 13.47 19.25 13.23 21.42 10.77 21.42 10.53 19.25 7.91 18.17 6.21 19.53 4.47 17.79 5.83 16.09 4.75 13.47)"
               R"( 2.58 13.23 2.58 10.77 4.75 10.53 5.83 7.91 4.47 6.21 6.21 4.47 7.91 5.83 10.53 4.75 10.77 2.58 13.23 2.58)"
               R"( 13.47 4.75 16.09 5.83 17.79 4.47 19.53 6.21 18.17 7.91z"/><circle cx="12" cy="12" r="3"/>)";
    case AppIcons::Name::Close:
        return R"(<path d="M6 6l12 12M18 6 6 18"/>)";
    case AppIcons::Name::ArrowBack:
        return R"(<path d="M20 12H5M11 6l-6 6 6 6"/>)";
    case AppIcons::Name::Check:
        return R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)";
    case AppIcons::Name::Power:
        return R"(<path d="M12 3.5v8M7.2 6.3a7.5 7.5 0 1 0 9.6 0"/>)";
    }
    return "";
}

} // namespace

QIcon AppIcons::icon(Name name)
{
    QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="black" )"
                     R"(stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">)";
    svg += shapeOf(name);
    svg += "</svg>";
    return QIcon(new SvgIconEngine(std::move(svg)));
}

} // namespace orbvane
