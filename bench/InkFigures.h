#pragma once

// The figures of the ink benchmark, each measured by its own file and
// printed together by bench/ink.cpp.
namespace mq::bench {

// Median microseconds of one pen move inside a long stroke, from the tablet
// event to the wet ink painted on the viewport.
double WetPointUs();
// Milliseconds from one stroke collected on a page already holding that many
// strokes to the dry canvas repainted.
double CommitMs(int strokesOnPage);
// Milliseconds to repaint a whole 1920 x 1080 page of 10,000 strokes.
double Redraw10kMs();
// Median microseconds to recognise one hand-drawn 500-point stroke.
double RecognizeUs();
// Median microseconds of one eraser move across a page of 5,000 strokes.
double EraseMoveUs();
// Milliseconds to select 2,000 of 10,000 strokes with a 500-point lasso loop.
double LassoSelectMs();

} // namespace mq::bench
