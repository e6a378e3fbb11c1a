#pragma once

namespace mq::bench {

// One redraw of a 1920 x 1080 backdrop with a blur of 10 over a page of
// handwriting: the copy of what lies beneath, the effect and the paint of
// the control. The median, in milliseconds.
double MeasureBackDropRedrawMs();

} // namespace mq::bench
