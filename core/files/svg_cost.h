#pragma once

#include <QByteArray>

class QImageReader;

namespace orbvane {

// What an SVG may cost to draw. A few KB of nested <use> elements draw
// millions of shapes (and nest as deep), so the drawing itself is counted
// before anything is drawn: its elements, the elements drawn once every
// <use> is expanded, and how deep that drawing nests.
struct SvgLimits {
    qint64 maxBytes = qint64(8) << 20;
    qint64 maxElements = 100'000;
    qint64 maxDrawn = 50'000;
    int maxDepth = 256;
};

// Whether SVG stays within LIMITS, by one pass over its XML; false for
// malformed XML and for <use> references that loop.
bool svgWithinCost(const QByteArray& svg, const SvgLimits& limits = {});

// Whether READER may read its image: anything but an SVG drawing, or a
// drawing within LIMITS (its device is read for that, then rewound).
// Image readers tell an SVG by content, whatever the name says.
bool imageReaderWithinCost(QImageReader& reader, const SvgLimits& limits = {});

} // namespace orbvane
