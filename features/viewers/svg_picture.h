#pragma once

#include "core/files/svg_cost.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <chrono>

namespace orbvane {

class Executors;

// An SVG is drawn as a picture that fits this many pixels a side, or
// fewer where drawing that many would take longer than kSvgDrawBudget (as
// told by two drawings kSvgProbeSide and twice that large).
inline constexpr int kSvgPictureSide = 2048;
inline constexpr int kSvgProbeSide = 64;
inline constexpr std::chrono::milliseconds kSvgDrawBudget{1500};
// How long a viewer waits for the drawing before it shows the file as one
// it cannot preview.
inline constexpr std::chrono::milliseconds kSvgDrawDeadline{3000};

// SVG drawn on transparent to fit SIDE x SIDE pixels (its shape kept), or
// fewer as its time budget allows; null when it is over its cost, its small
// drawing alone takes half the budget, or it is not a drawing. Takes time: call it off
// the event loop.
QImage drawSvgPicture(const QByteArray& svg, int side = kSvgPictureSide, const SvgLimits& limits = {});

// drawSvgPicture of a file, or of bytes, on EXECUTORS; null when it could
// not be drawn or did not end within DEADLINE (the drawing then ends on its
// own, within its cost).
QCoro::Task<QImage> drawSvgFileWithin(Executors& executors, QString path,
                                      std::chrono::milliseconds deadline = kSvgDrawDeadline);
QCoro::Task<QImage> drawSvgDataWithin(Executors& executors, QByteArray svg,
                                      std::chrono::milliseconds deadline = kSvgDrawDeadline);

} // namespace orbvane
