// Builds the outlines of 2,000 pressure-sensitive strokes of 100 points and
// draws them onto a page, cold (outlines built on the way) and from the
// cache, and prints one line of figures.
#include "platform/ink/CanvasRenderTarget.h"
#include "platform/ink/InkRenderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int Strokes = 2000;
constexpr int PointsPerStroke = 100;
constexpr double PageWidth = 1920;
constexpr double PageHeight = 1280;

// Handwriting-like strokes: loops and waves with changing pressure, every
// tenth one a highlighter, every fifth one smoothed.
QList<mq::platform::InkStrokePtr> MakeStrokes() {
    QList<mq::platform::InkStrokePtr> strokes;
    for (int s = 0; s < Strokes; ++s) {
        auto points = std::make_shared<mq::platform::InkPointList>();
        const QPointF origin(20 + (s % 40) * 47, 20 + (s / 40) * 25);
        for (int p = 0; p < PointsPerStroke; ++p) {
            const double t = p * 0.12;
            mq::platform::InkPoint point;
            point.Position = origin + QPointF(t * 3 + 6 * std::sin(t * 1.7 + s), 8 * std::cos(t * 2.3 + s * 0.5));
            point.Pressure = static_cast<float>(0.3 + 0.6 * std::abs(std::sin(t * 0.8 + s)));
            points->push_back(point);
        }
        mq::platform::InkDrawingAttributes attributes;
        attributes.Size = QSizeF(2 + s % 5, 2 + s % 5);
        attributes.FitToCurve = s % 5 == 0;
        if (s % 10 == 3) {
            attributes.DrawAsHighlighter = true;
            attributes.IgnorePressure = true;
            attributes.PenTip = mq::platform::PenTipShape::Rectangle;
            attributes.Size = QSizeF(4, 14);
            attributes.Color = Qt::yellow;
        }
        strokes.append(std::make_shared<mq::platform::InkStroke>(std::move(points), attributes));
    }
    return strokes;
}

double DrawMs(const QList<mq::platform::InkStrokePtr>& strokes) {
    mq::platform::CanvasRenderTarget target(PageWidth, PageHeight, 96);
    target.Clear(Qt::white);
    QElapsedTimer timer;
    timer.start();
    target.DrawInk(strokes);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // Outlines alone, each built once (fresh point lists).
    const QList<mq::platform::InkStrokePtr> forOutlines = MakeStrokes();
    QElapsedTimer timer;
    timer.start();
    qsizetype elements = 0;
    for (const auto& stroke : forOutlines)
        elements += mq::platform::InkRenderer::StrokeOutline(*stroke).elementCount();
    const double outlineUs = timer.nsecsElapsed() / 1e3 / Strokes;

    const QList<mq::platform::InkStrokePtr> strokes = MakeStrokes();
    const double coldMs = DrawMs(strokes);
    // The median of a few redraws from the cache, the figure a repaint of the page costs.
    std::vector<double> redraws;
    for (int i = 0; i < 5; ++i)
        redraws.push_back(DrawMs(strokes));
    std::sort(redraws.begin(), redraws.end());
    const double cachedMs = redraws[redraws.size() / 2];

    std::printf("ink_render outline_us_per_stroke=%.1f draw_ms_2000=%.1f draw_cold_ms_2000=%.1f "
                "path_elements_per_stroke=%.0f\n",
                outlineUs, cachedMs, coldMs, static_cast<double>(elements) / Strokes);
    return 0;
}
