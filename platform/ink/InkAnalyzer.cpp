/*
 * Keeps a page-space copy of the points of each stroke it is given and turns each into one
 * recognised drawing. Adding only stores points; the analysis then fills in the drawings that are
 * missing, so strokes already done are not recognised again. Every change ends by rebuilding the
 * root, from which callers read the results.
 */
#include "platform/ink/InkAnalyzer.h"

#include <algorithm>

namespace mq::platform {

QList<std::shared_ptr<InkAnalysisInkDrawing>> InkAnalysisRoot::FindNodes(InkAnalysisNodeKind kind) const {
    switch (kind) {
    case InkAnalysisNodeKind::InkDrawing:
        return _drawings;
    }
    return {};
}

void InkAnalyzer::AddDataForStrokes(const QList<InkStrokePtr>& strokes) {
    for (const InkStrokePtr& stroke : strokes) {
        if (!stroke)
            continue;
        std::vector<QPointF> points;
        points.reserve(stroke->GetInkPoints().size());
        const QTransform& transform = stroke->PointTransform();
        for (const InkPoint& point : stroke->GetInkPoints())
            points.push_back(transform.map(point.Position));
        // A known id keeps its place, so a stroke added again does not move in the root's order.
        const auto known = std::find_if(_strokes.begin(), _strokes.end(),
                                        [id = stroke->Id()](const StrokeData& data) { return data.id == id; });
        if (known != _strokes.end()) {
            known->points = std::move(points);
            // Having no drawing marks the entry as due: Analyze skips entries that have one, and
            // the root leaves this stroke out until then.
            known->drawing.reset();
        } else {
            _strokes.push_back({stroke->Id(), std::move(points), nullptr});
        }
    }
    RebuildRoot();
}

QCoro::Task<InkAnalysisResult> InkAnalyzer::AnalyzeAsync() {
    const InkAnalysisResult result = Analyze();
    co_return result;
}

InkAnalysisResult InkAnalyzer::Analyze() {
    bool analysed = false;
    for (StrokeData& data : _strokes) {
        if (data.drawing)
            continue;
        // A stroke that is no shape gets a drawing too, so it is not tried again and still counts
        // as an update.
        data.drawing = std::make_shared<InkAnalysisInkDrawing>(data.id, RecognizeShape(data.points));
        analysed = true;
    }
    RebuildRoot();
    return {analysed ? InkAnalysisStatus::Updated : InkAnalysisStatus::Unchanged};
}

void InkAnalyzer::RemoveDataForStrokes(const QList<std::uint32_t>& ids) {
    std::erase_if(_strokes, [&ids](const StrokeData& data) { return ids.contains(data.id); });
    RebuildRoot();
}

void InkAnalyzer::ClearDataForAllStrokes() {
    _strokes.clear();
    RebuildRoot();
}

// The root shows only analysed strokes, in the order they were added.
void InkAnalyzer::RebuildRoot() {
    _root._drawings.clear();
    for (const StrokeData& data : _strokes) {
        if (data.drawing)
            _root._drawings.append(data.drawing);
    }
}

} // namespace mq::platform
