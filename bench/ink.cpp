// The live-ink figures in one line: wet ink, drying onto full pages, a full
// repaint cold and warm, lasso selection, recognition and erasing. Each is
// taken in a fresh child process of this program, on the real page, tools
// and book, offscreen, so no figure inherits another's caches or memory.
#include "bench/BenchInk.h"
#include "bench/InkFigures.h"

#include <QStringList>
#include <cstdio>

namespace {

using namespace mq::bench;

int RunFigure(const QByteArray& figure, int strokes) {
    if (figure == "wet")
        Report("value", WetPointUs());
    else if (figure == "commit")
        CommitFigures(strokes);
    else if (figure == "repaint")
        RepaintFigures();
    else if (figure == "lasso")
        Report("value", LassoMs());
    else if (figure == "recognize")
        Report("value", RecognizeUs());
    else if (figure == "erase")
        Report("value", EraseMoveUs());
    else
        return 2;
    return 0;
}

double Figure(const char* figure, const char* name = "value", const QString& strokes = {}) {
    QStringList arguments{QStringLiteral("--figure"), QString::fromLatin1(figure)};
    if (!strokes.isEmpty())
        arguments.append(strokes);
    return RunChild(arguments).value(QString::fromLatin1(name), std::nan(""));
}

} // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    if (argc >= 3 && QByteArray(argv[1]) == "--figure")
        return RunFigure(argv[2], argc >= 4 ? QByteArray(argv[3]).toInt() : 0);

    const double wet = Figure("wet");
    const double commit1k = Figure("commit", "commit_ms", QStringLiteral("1000"));
    const QMap<QString, double> commit10k =
        RunChild({QStringLiteral("--figure"), QStringLiteral("commit"), QStringLiteral("10000")});
    const double commit50k = Figure("commit", "commit_ms", QStringLiteral("50000"));
    const QMap<QString, double> repaint = RunChild({QStringLiteral("--figure"), QStringLiteral("repaint")});
    const double lasso = Figure("lasso");
    const double recognize = Figure("recognize");
    const double erase = Figure("erase");
    const double nan = std::nan("");
    std::printf("ink wet_point_us=%.1f commit_ms_1k=%.2f commit_ms_10k=%.2f commit_ms_50k=%.2f commit_cpu_ms_10k=%.2f "
                "commit_bg_cpu_ms_10k=%.2f repaint_cold_ms_10k=%.1f repaint_warm_ms_10k=%.1f lasso_ms_10k=%.1f "
                "recognize_us=%.1f erase_move_us=%.1f\n",
                wet, commit1k, commit10k.value(QStringLiteral("commit_ms"), nan), commit50k,
                commit10k.value(QStringLiteral("commit_cpu_ms"), nan),
                commit10k.value(QStringLiteral("commit_bg_cpu_ms"), nan),
                repaint.value(QStringLiteral("repaint_cold_ms"), nan),
                repaint.value(QStringLiteral("repaint_warm_ms"), nan), lasso, recognize, erase);
    return 0;
}
