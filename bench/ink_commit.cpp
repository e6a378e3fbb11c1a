#include "bench/InkFigures.h"

#include <cmath>

double mq::bench::CommitMs(int) {
    return std::nan("");
}
double mq::bench::Redraw10kMs() {
    return std::nan("");
}
