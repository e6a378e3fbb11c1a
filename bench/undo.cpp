// A session on one page through the real main page: 2,000 handwritten
// strokes of 100 points written with the pen, then rows of them erased with
// the pen's eraser end. Prints one line: the memory the undo history holds,
// the page's ink itself, and the ink as it was before erasing, which the
// history must be able to bring back and so holds at least. Strokes share their point data between the page
// and every version the history keeps, so each shared block counts once.
#include "bench/MainPageBench.h"
#include "book/StateManageable.h"
#include "book/StateRecorder.h"
#include "platform/ink/InkStrokeContainer.h"

#include <cstdio>
#include <unordered_set>

namespace {

using namespace mq;
using namespace mq::bench;

constexpr int Strokes = 2000;
constexpr int PointsPerStroke = 100;
constexpr int ErasedRows = 12;
constexpr int EraserMoves = 120;
constexpr std::size_t ControlBlockBytes = 2 * sizeof(void*);

double Megabytes(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Across the whole width of a row of cells, wavering a little.
QList<platform::InkPoint> EraserPath(int row) {
    QList<platform::InkPoint> path;
    for (int i = 0; i <= EraserMoves; ++i) {
        platform::InkPoint point;
        point.Position = QPointF(4 + 1910.0 * i / EraserMoves, (row + 0.5) * CellHeight + 8 * std::sin(i * 0.3));
        point.Timestamp = static_cast<std::uint64_t>(i) * 8000;
        path.append(point);
    }
    return path;
}

// The page's ink: its stroke objects and their points.
std::size_t InkBytes(const MainPageBench& shown) {
    std::size_t bytes = 0;
    for (const platform::InkStrokePtr& stroke : shown.page->RenderManager->InkContainer.GetStrokes()) {
        const platform::InkPointList& points = *stroke->PointData();
        bytes += ControlBlockBytes + sizeof(platform::InkStroke);
        bytes += ControlBlockBytes + sizeof(points) + points.capacity() * sizeof(platform::InkPoint);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    BenchApp app(argc, argv);
    MainPageBench shown;
    for (int s = 0; s < Strokes; ++s) {
        const QList<platform::InkPoint> stroke = MakePoints(s, PointsPerStroke, 7);
        shown.PenDown(stroke);
        shown.PenUp(stroke);
        shown.Idle();
    }
    const int written = shown.StrokesOnSurface();
    // What the history must be able to bring back at least: the ink before erasing.
    const std::size_t writtenBytes = InkBytes(shown);
    for (int row = 0; row < ErasedRows; ++row) {
        const QList<platform::InkPoint> path = EraserPath(row * GridRows / ErasedRows);
        shown.PenDown(path, true);
        shown.PenUp(path, true);
        shown.Idle();
    }
    if (written != Strokes || shown.StrokesOnSurface() == written)
        std::fprintf(stderr, "undo: %d strokes written, %d after erasing\n", written, shown.StrokesOnSurface());

    const std::size_t inkBytes = InkBytes(shown);

    // Everything the history reaches, shared blocks once, whether the page holds them too or not.
    const QList<StateRecordPtr>& records = shown.page->Recorder->UndoRecords();
    std::unordered_set<const void*> seen;
    std::size_t historyBytes = static_cast<std::size_t>(records.capacity()) * sizeof(StateRecordPtr);
    int inkRecords = 0;
    for (const StateRecordPtr& record : records) {
        if (const auto ink = std::dynamic_pointer_cast<InkStrokeRecord>(record)) {
            historyBytes += ControlBlockBytes + sizeof(InkStrokeRecord);
            ink->Snapshot().CollectMemory(seen, historyBytes);
            ++inkRecords;
        }
    }

    std::printf("undo undo_history_mb=%.2f ink_mb=%.2f ink_written_mb=%.2f records=%d strokes=%d\n",
                Megabytes(historyBytes), Megabytes(inkBytes), Megabytes(writtenBytes), inkRecords,
                shown.StrokesOnSurface());
    return 0;
}
