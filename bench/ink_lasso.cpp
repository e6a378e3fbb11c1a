#include "bench/InkFigures.h"

#include <cmath>

double mq::bench::LassoSelectMs() {
    return std::nan("");
}
