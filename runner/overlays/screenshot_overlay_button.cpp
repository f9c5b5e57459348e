/*
 * Paints the white picture on a green capture button's disc. drawGlyph sets a round-capped white
 * pen and an empty brush, then passes the disc to the helper for the button's glyph. Helpers take
 * their main sizes as fractions of the disc, so the picture grows with it while the press flash is
 * on, and small insets stay fixed in pixels. Pen and brush changes end at the latest with
 * drawGlyph's restore.
 */
#include "runner/overlays/screenshot_overlay_button.h"

#include <QPainter>
#include <QPainterPath>

namespace orbvane {
namespace {

QRectF centred(const QPointF& centre, qreal width, qreal height)
{
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

void drawFrame(QPainter& p, const QRectF& d)
{
    // On a disc 36 px wide the square is 15.12 px a side and the dot about 5.1 px across.
    const qreal side = 0.42 * d.width();
    const QRectF square = centred(d.center(), side, side);
    p.drawRoundedRect(square, 3, 3);
    const qreal dot = 0.34 * side;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(centred(d.center(), dot, dot));
    p.restore();
}

void drawCamera(QPainter& p, const QRectF& d)
{
    const qreal w = 0.54 * d.width();
    const qreal h = 0.38 * d.height();
    // Just below the centre.
    const QRectF body = centred(d.center() + QPointF(0, h * 0.1), w, h);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The hump's height equals its lift of 0.2 h, so it stands exactly on the body's top edge
    // without a gap.
    p.drawRect(QRectF(body.left() + w * 0.18, body.top() - h * 0.2, w * 0.26, h * 0.2));
    p.restore();
    p.drawRoundedRect(body, 2, 2);
    const qreal lens = 0.6 * h;
    p.drawEllipse(centred(body.center(), lens, lens));
}

void drawScan(QPainter& p, const QRectF& d)
{
    p.setPen(QPen(Qt::white, 1.8));
    const QRectF page = centred(d.center(), 0.34 * d.width(), 0.46 * d.height());
    p.drawRoundedRect(page, 1.5, 1.5);
    for (const qreal at : {0.35, 0.6})
        p.drawLine(QPointF(page.left() + 3, page.top() + at * page.height()),
                   QPointF(page.right() - 3, page.top() + at * page.height()));
    const QRectF outer = page.adjusted(-4, -4, 4, 4);
    const qreal m = 3;
    for (const QPointF corner : {outer.topLeft(), outer.topRight(), outer.bottomLeft(), outer.bottomRight()}) {
        // Each arm points towards the centre: both offsets are +3 at the top left, -3 at the
        // bottom right, so the brackets frame the page.
        const qreal dx = corner.x() < outer.center().x() ? m : -m;
        const qreal dy = corner.y() < outer.center().y() ? m : -m;
        p.drawLine(corner, corner + QPointF(dx, 0));
        p.drawLine(corner, corner + QPointF(0, dy));
    }
}

void drawClipboard(QPainter& p, const QRectF& d)
{
    const QRectF board = centred(d.center(), 0.44 * d.width(), 0.56 * d.height());
    p.drawRoundedRect(board, 3, 3);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Four px high from 2 px above, the clip straddles the board's top edge.
    p.drawRoundedRect(QRectF(board.center().x() - board.width() * 0.25, board.top() - 2, board.width() * 0.5, 4), 1, 1);
    // Subtracting half of 1.6 puts each bar's middle on its fraction of the height.
    for (const qreal at : {0.4, 0.6, 0.8})
        p.drawRect(QRectF(board.left() + 3, board.top() + at * board.height() - 0.8, board.width() - 6, 1.6));
    p.restore();
}

void drawMic(QPainter& p, const QRectF& d)
{
    const qreal w = 0.26 * d.width();
    const qreal h = 0.36 * d.height();
    const QRectF capsule = centred(d.center() - QPointF(0, h * 0.25), w, h);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A radius of half the width makes both ends half circles.
    p.drawRoundedRect(capsule, w / 2, w / 2);
    p.restore();
    const qreal radius = 0.24 * d.width();
    // Centring on the capsule's lower round end keeps the holder's gap even: on a 36 px disc, 8.64
    // - 4.68 = 3.96 px.
    const QPointF arcCentre(capsule.center().x(), capsule.bottom() - w / 2);
    const QRectF arc(arcCentre.x() - radius, arcCentre.y() - radius, 2 * radius, 2 * radius);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this
    // start and span draw the lower half, left to right.
    p.drawArc(arc, 180 * 16, 180 * 16);
    p.drawLine(QPointF(arcCentre.x(), arc.bottom()), QPointF(arcCentre.x(), arc.bottom() + 3));
}

void drawNote(QPainter& p, const QRectF& d)
{
    const QRectF page = centred(d.center(), 0.44 * d.width(), 0.58 * d.height());
    const qreal fold = 0.34 * page.width();
    QPainterPath outline;
    outline.moveTo(page.topLeft());
    outline.lineTo(page.right() - fold, page.top());
    outline.lineTo(page.right(), page.top() + fold);
    outline.lineTo(page.bottomRight());
    outline.lineTo(page.bottomLeft());
    outline.closeSubpath();
    // A second, open subpath adds the crease of the folded corner; the empty brush keeps the page
    // unfilled.
    outline.moveTo(page.right() - fold, page.top());
    outline.lineTo(page.right() - fold, page.top() + fold);
    outline.lineTo(page.right(), page.top() + fold);
    p.drawPath(outline);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (const qreal at : {0.45, 0.62, 0.79})
        p.drawRect(QRectF(page.left() + 3, page.top() + at * page.height(), page.width() - 6, 1.6));
    p.restore();
}

void drawFolderPerson(QPainter& p, const QRectF& d)
{
    const qreal w = 0.6 * d.width();
    const qreal h = 0.44 * d.height();
    const QRectF folder = centred(d.center() + QPointF(0, 1), w, h);
    QPainterPath outline;
    outline.moveTo(folder.left(), folder.top());
    outline.lineTo(folder.left() + w * 0.38, folder.top());
    outline.lineTo(folder.left() + w * 0.46, folder.top() + 3);
    outline.lineTo(folder.right(), folder.top() + 3);
    outline.lineTo(folder.bottomRight());
    outline.lineTo(folder.bottomLeft());
    outline.closeSubpath();
    p.drawPath(outline);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal head = h * 0.26;
    const QPointF centre = folder.center() + QPointF(0, 1);
    p.drawEllipse(centred(centre - QPointF(0, head * 0.6), head, head));
    const qreal shoulders = h * 0.5;
    // From 0 over 180 degrees the chord fills only the upper half of its square, leaving a flat
    // base; 0.2 of a head separates it from the head above.
    p.drawChord(QRectF(centre.x() - shoulders / 2, centre.y() + head * 0.1, shoulders, shoulders), 0, 180 * 16);
    p.restore();
}

void drawRecord(QPainter& p, const QRectF& d)
{
    p.setPen(QPen(Qt::white, 2.5));
    // This drawEllipse overload takes radii, not widths: a 36 px disc gives a ring of 10.2 and a
    // dot of 5.04.
    const qreal ring = 0.2 * d.width() + 3;
    p.drawEllipse(d.center(), ring, ring);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal dot = 0.14 * d.width();
    p.drawEllipse(d.center(), dot, dot);
}

} // namespace

const QColor ScreenshotOverlayButton::kGreen = QColor::fromRgbF(0.125F, 0.471F, 0.251F);

ScreenshotOverlayButton::ScreenshotOverlayButton(const OverlayEnvironment& environment, const QString& identifier,
                                                 Glyph glyph)
    : RoundOverlayButton(environment, identifier, OverlayPress::kCaptureHoldMs), _glyph(glyph)
{
    setDiscColour(kGreen);
}

void ScreenshotOverlayButton::drawGlyph(QPainter& painter, const QRectF& disc) const
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // There is no default case, so a glyph added to the enum without a case here leaves the disc
    // blank.
    switch (_glyph) {
    case Glyph::frame:
        drawFrame(painter, disc);
        break;
    case Glyph::camera:
        drawCamera(painter, disc);
        break;
    case Glyph::scan:
        drawScan(painter, disc);
        break;
    case Glyph::clipboard:
        drawClipboard(painter, disc);
        break;
    case Glyph::mic:
        drawMic(painter, disc);
        break;
    case Glyph::note:
        drawNote(painter, disc);
        break;
    case Glyph::folderPerson:
        drawFolderPerson(painter, disc);
        break;
    case Glyph::record:
        drawRecord(painter, disc);
        break;
    }
    painter.restore();
}

} // namespace orbvane
