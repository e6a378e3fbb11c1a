// The live-ink figures in one line: wet ink, drying onto full pages, a full
// repaint, recognition, erasing and lasso selection. Each is measured on the
// real surface and tools, offscreen.
#include "bench/BenchInk.h"
#include "bench/InkFigures.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace mq::bench;
    BenchApp app(argc, argv);

    const double wet = WetPointUs();
    const double commit1k = CommitMs(1000);
    const double commit10k = CommitMs(10000);
    const double redraw = Redraw10kMs();
    const double recognize = RecognizeUs();
    const double erase = EraseMoveUs();
    const double lasso = LassoSelectMs();
    std::printf("ink wet_point_us=%.1f commit_ms_1k=%.2f commit_ms_10k=%.2f redraw_10k_ms=%.1f recognize_us=%.1f "
                "erase_move_us=%.1f lasso_select_ms=%.2f\n",
                wet, commit1k, commit10k, redraw, recognize, erase, lasso);
    return 0;
}
