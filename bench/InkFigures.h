#pragma once

// The figures of the ink benchmark, each measured by its own file in a child
// process of its own and printed together by bench/ink.cpp. The ones that
// report several figures print them as "name=value" lines (see Report).
namespace mq::bench {

// Median microseconds of one pen move inside a long stroke, from the tablet
// event to the wet ink painted on the viewport.
double WetPointUs();
// Through the main page, on a loaded page already holding that many strokes:
// commit_ms, the median milliseconds from the pen's lift to the painted page
// with the stroke dried; commit_cpu_ms, the UI thread's CPU per stroke until
// the page is idle again (take-over, thumbnail, writes), and
// commit_bg_cpu_ms, the CPU of the other threads meanwhile.
void CommitFigures(int strokesOnPage);
// Through the main page, on a loaded page of 10,000 strokes just shown:
// repaint_cold_ms, its first full repaint, and repaint_warm_ms, the median
// of the same again.
void RepaintFigures();
// Milliseconds from the end of a lasso loop around 2,000 of 10,000 strokes
// to the selection painted, through the main page's lasso mode (median).
double LassoMs();
// Median microseconds to recognise one hand-drawn 500-point stroke.
double RecognizeUs();
// Median microseconds of one eraser move across a page of 5,000 strokes.
double EraseMoveUs();

} // namespace mq::bench
