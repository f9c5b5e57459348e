#pragma once

#include <QByteArray>
#include <QString>

namespace orbvane::test {

// Small files that cost a viewer far more than their size when read
// without bounds; the tests and the viewer benchmark share them.

// A one-page PDF whose page is WIDTH x HEIGHT points, filled black.
QByteArray tallPdf(double width, double height);

// A PNG of WIDTH x HEIGHT pixels: NOISE makes it as large as such a
// picture gets, otherwise it is one colour (tiny, however many pixels).
QByteArray pngPicture(int width, int height, bool noise);

// A web archive (LF lines) whose HTML names its one picture (PICTURE's
// bytes, as "a.png") REFERENCES times in quoted src attributes.
QByteArray mhtNamingOnePicture(const QByteArray& picture, int references);

// An HTML page with COUNT copies of PICTURE inlined as data addresses.
QByteArray pageWithInlinedPictures(const QByteArray& picture, int count);

// An SVG whose <use> elements nest LEVELS deep, each level using the one
// below FANOUT times: a few KB that draw FANOUT^LEVELS rectangles.
QByteArray svgUseFanOut(int levels, int fanout);

// An SVG of groups in layers (each with its opacity) using the level below
// FANOUT times, over a circle that covers the drawing: a few hundred
// elements whose drawing takes seconds at full size.
QByteArray svgLayeredShapes(int levels, int fanout);

} // namespace orbvane::test
