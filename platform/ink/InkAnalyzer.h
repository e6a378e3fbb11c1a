#pragma once

#include "platform/ink/InkStroke.h"
#include "platform/ink/ShapeRecognizer.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <memory>
#include <vector>

namespace mq::platform {

enum class InkAnalysisStatus { Updated, Unchanged };

struct InkAnalysisResult {
    InkAnalysisStatus Status;
};

enum class InkAnalysisNodeKind { InkDrawing };

// One analysed stroke: a recognised shape, or a Drawing when it is none.
class InkAnalysisInkDrawing {
public:
    InkAnalysisInkDrawing(std::uint32_t strokeId, RecognizedShape shape)
        : _strokeId(strokeId), _shape(std::move(shape)) {}

    InkAnalysisDrawingKind DrawingKind() const { return _shape.Kind; }
    // Polygons: the corners in order around the outline. Circles and
    // ellipses: the ends of the axes in order around the outline.
    QList<QPointF> Points() const { return _shape.Points; }
    QPointF Center() const { return _shape.Center; }
    QRectF BoundingRect() const { return _shape.BoundingRect; }
    QList<std::uint32_t> GetStrokeIds() const { return {_strokeId}; }

private:
    std::uint32_t _strokeId;
    RecognizedShape _shape;
};

class InkAnalysisRoot {
public:
    QList<std::shared_ptr<InkAnalysisInkDrawing>> FindNodes(InkAnalysisNodeKind kind) const;

private:
    friend class InkAnalyzer;
    QList<std::shared_ptr<InkAnalysisInkDrawing>> _drawings;
};

// Recognises shapes, one per single closed stroke. The analysis runs inline:
// AnalyzeAsync has finished by the time it first suspends the caller.
class InkAnalyzer {
public:
    // Takes the strokes' points on the page as they are now; a stroke added
    // again replaces its earlier data.
    void AddDataForStrokes(const QList<InkStrokePtr>& strokes);
    // Updated when there was new stroke data to analyse, Unchanged otherwise.
    QCoro::Task<InkAnalysisResult> AnalyzeAsync();
    const InkAnalysisRoot& AnalysisRoot() const { return _root; }
    void RemoveDataForStrokes(const QList<std::uint32_t>& ids);
    void ClearDataForAllStrokes();

private:
    struct StrokeData {
        std::uint32_t id;
        std::vector<QPointF> points;
        std::shared_ptr<InkAnalysisInkDrawing> drawing;
    };

    InkAnalysisResult Analyze();
    void RebuildRoot();

    std::vector<StrokeData> _strokes;
    InkAnalysisRoot _root;
};

} // namespace mq::platform
