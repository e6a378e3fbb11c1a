// Draws 5,000 strokes of 100 points one by one on one page, recording the
// page's ink before each stroke as undo does, and prints one line: the memory
// the undo history holds beyond the page's own ink, and the ink itself.
#include "bench/BenchInk.h"
#include "book/StateManageable.h"
#include "platform/ink/InkStrokeContainer.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace {

constexpr int Strokes = 5000;
constexpr int PointsPerStroke = 100;
constexpr std::size_t ControlBlockBytes = 2 * sizeof(void*);

QList<mq::platform::InkPoint> MakePoints(int s) {
    return mq::bench::MakePoints(s, PointsPerStroke, s);
}

double Megabytes(std::size_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main() {
    mq::StateRecorder recorder;
    mq::StateManageable inkSurface;
    inkSurface.Recorder = &recorder;
    mq::platform::InkStrokeBuilder builder;
    mq::platform::InkStrokeContainer container;
    const QString pageId = QStringLiteral("page");

    for (int s = 0; s < Strokes; ++s) {
        inkSurface.RecordFromUserChange(std::make_shared<mq::InkStrokeRecord>(container.TakeSnapshot(), pageId));
        container.AddStroke(builder.CreateStrokeFromInkPoints(MakePoints(s), QTransform()));
    }

    // The page's ink: its stroke objects and their points. Its point data is
    // marked seen, so the history counts only what it holds on its own.
    std::unordered_set<const void*> seen;
    std::size_t inkBytes = 0;
    for (const mq::platform::InkStrokePtr& stroke : container.GetStrokes()) {
        const mq::platform::InkPointList& points = *stroke->PointData();
        inkBytes += ControlBlockBytes + sizeof(mq::platform::InkStroke);
        inkBytes += ControlBlockBytes + sizeof(points) + points.capacity() * sizeof(mq::platform::InkPoint);
        seen.insert(&points);
    }

    std::size_t historyBytes = static_cast<std::size_t>(recorder.UndoRecords().capacity()) * sizeof(mq::StateRecordPtr);
    for (const mq::StateRecordPtr& record : recorder.UndoRecords()) {
        historyBytes += ControlBlockBytes + sizeof(mq::InkStrokeRecord);
        if (const auto ink = std::dynamic_pointer_cast<mq::InkStrokeRecord>(record))
            ink->Snapshot().CollectMemory(seen, historyBytes);
    }

    std::printf("undo undo_history_mb=%.2f ink_mb=%.2f strokes=%d\n", Megabytes(historyBytes), Megabytes(inkBytes),
                container.Count());
    return 0;
}
