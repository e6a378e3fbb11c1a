#pragma once

// Handwriting-like strokes for every benchmark, from a fixed seed: cursive
// loops and waves of varied shape, drawn at a changing speed (the pen
// samples at a steady rate, so a fast stretch has wider gaps) with a
// pressure that rises, wavers with the speed and falls off at the end.
// Rendered outlines, file sizes and compression see what real writing gives
// them, not one repeated shape.
#include "platform/ink/InkPoint.h"

#include <QList>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace mq::bench {

// The page is cut into a grid of cells and each stroke stays inside its
// cell, so a loop along the cell borders catches whole strokes.
constexpr int GridColumns = 25;
constexpr int GridRows = 20;
constexpr double CellWidth = 1920.0 / GridColumns;
constexpr double CellHeight = 1080.0 / GridRows;
constexpr double CellMargin = 6;

// std::mt19937's output is fixed by the standard, its distributions are not:
// turn it into numbers ourselves so every library gives the same strokes.
class HandRandom {
public:
    explicit HandRandom(std::uint64_t seed) : _engine(static_cast<std::uint32_t>(seed ^ (seed >> 32))) {}
    double Uniform(double from, double to) { return from + (to - from) * (_engine() / 4294967296.0); }
    int Below(int count) { return static_cast<int>(_engine() % static_cast<std::uint32_t>(count)); }

private:
    std::mt19937 _engine;
};

// One stroke of `points` samples, fitted into `box`.
inline QList<platform::InkPoint> HandwritingPoints(std::uint64_t seed, int points, QRectF box) {
    HandRandom random(seed * 0x9E3779B97F4A7C15ull + 12345);
    const double loops = random.Uniform(1, 5);
    const double loopWidth = random.Uniform(0, 0.6);
    const double height = random.Uniform(0.4, 1.0);
    const double wave = random.Uniform(0, 0.35);
    const double waveRate = random.Uniform(0.5, 3);
    const double slant = random.Uniform(-0.3, 0.3);
    const double phase = random.Uniform(0, 2 * std::numbers::pi);
    const double speedSwing = random.Uniform(0.1, 0.8);
    const double speedRate = random.Uniform(1, 4);
    const double basePressure = random.Uniform(0.35, 0.8);
    const std::uint64_t interval = 4000 + static_cast<std::uint64_t>(random.Below(5)) * 1000;

    // Where along the stroke each sample falls: the pen's speed changes.
    QList<double> along(points, 0.0);
    QList<double> speed(points, 1.0);
    for (int i = 1; i < points; ++i) {
        speed[i] = 1 + speedSwing * std::sin(speedRate * 2 * std::numbers::pi * i / points + phase) +
                   random.Uniform(-0.1, 0.1);
        along[i] = along[i - 1] + std::max(0.05, speed[i]);
    }
    const double total = along.back() > 0 ? along.back() : 1;

    QList<platform::InkPoint> result(points);
    QRectF bounds;
    for (int i = 0; i < points; ++i) {
        const double t = along[i] / total;
        const double angle = loops * 2 * std::numbers::pi * t + phase;
        const double y = height * std::sin(angle) + wave * std::sin(waveRate * 2 * std::numbers::pi * t);
        const double x = t * 2 + loopWidth * std::cos(angle) + slant * y;
        platform::InkPoint& point = result[i];
        point.Position = QPointF(x, -y);
        const double envelope = std::min(1.0, std::min(t, 1 - t) * 8 + 0.2);
        const double pressure = basePressure * envelope * (1.15 - 0.3 * (speed[i] - 1)) + random.Uniform(-0.03, 0.03);
        point.Pressure = static_cast<float>(std::clamp(pressure, 0.05, 1.0));
        point.Timestamp = static_cast<std::uint64_t>(i) * interval;
        bounds |= QRectF(point.Position, QSizeF(1e-9, 1e-9));
    }
    // Fitted into the box, keeping the shape's proportions, centred.
    const double scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
    const QPointF offset = box.center() - bounds.center() * scale;
    for (platform::InkPoint& point : result)
        point.Position = point.Position * scale + offset;
    return result;
}

// Stroke `index` of a page laid out in the grid, layer after layer.
inline QList<platform::InkPoint> PageStrokePoints(int index, int points, int seed) {
    const int cell = index % (GridColumns * GridRows);
    const QRectF box(QPointF((cell % GridColumns) * CellWidth, (cell / GridColumns) * CellHeight),
                     QSizeF(CellWidth, CellHeight));
    return HandwritingPoints(static_cast<std::uint64_t>(seed) * 1000003u + static_cast<std::uint64_t>(index), points,
                             box.adjusted(CellMargin, CellMargin, -CellMargin, -CellMargin));
}

} // namespace mq::bench
