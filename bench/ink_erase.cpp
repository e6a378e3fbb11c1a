#include "bench/InkFigures.h"

#include <cmath>

double mq::bench::EraseMoveUs() {
    return std::nan("");
}
