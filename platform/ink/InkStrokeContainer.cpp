#include "platform/ink/InkStrokeContainer.h"

#include "platform/core/Failure.h"
#include "platform/ink/InkFile.h"

#include <algorithm>

namespace mq::platform {

namespace {
// No real page comes near this; a bigger stream is not ours.
constexpr qint64 MaxInkFileBytes = qint64(512) * 1024 * 1024;
constexpr qint64 ReadChunkBytes = qint64(1) * 1024 * 1024;

QString DamagedText() {
    return QStringLiteral("The ink file is damaged.");
}
} // namespace

void InkStrokeContainer::AddStroke(InkStrokePtr stroke) {
    if (stroke)
        _strokes.push_back(std::move(stroke));
}

void InkStrokeContainer::AddStrokes(const QList<InkStrokePtr>& strokes) {
    for (const InkStrokePtr& stroke : strokes)
        AddStroke(stroke);
}

QRectF InkStrokeContainer::DeleteSelected() {
    QRectF removed;
    QList<InkStrokePtr> kept;
    kept.reserve(_strokes.size());
    for (const InkStrokePtr& stroke : std::as_const(_strokes)) {
        if (stroke->Selected())
            removed |= stroke->BoundingRect();
        else
            kept.push_back(stroke);
    }
    _strokes = std::move(kept);
    return removed;
}

QRectF InkStrokeContainer::BoundingRect() const {
    QRectF bounds;
    for (const InkStrokePtr& stroke : _strokes)
        bounds |= stroke->BoundingRect();
    return bounds;
}

QCoro::Task<void> InkStrokeContainer::SaveAsync(QIODevice& stream) const {
    const QByteArray bytes = InkFile::Write(_strokes);
    if (stream.write(bytes) != bytes.size())
        throw Failure(QStringLiteral("The ink couldn't be saved."));
    co_return;
}

QCoro::Task<void> InkStrokeContainer::LoadAsync(QIODevice& stream) {
    // A stream we cannot read is not an empty one: it must not wipe the page.
    if (!stream.isReadable())
        throw Failure(QStringLiteral("The ink file couldn't be read."));
    if (!stream.isSequential() && stream.size() - stream.pos() > MaxInkFileBytes)
        throw Failure(DamagedText());

    QByteArray bytes;
    for (;;) {
        const QByteArray chunk = stream.read(std::min(ReadChunkBytes, MaxInkFileBytes + 1 - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
        if (bytes.size() > MaxInkFileBytes)
            throw Failure(DamagedText());
    }

    // Parse everything before touching the page, so a damaged file leaves it as it was.
    QList<InkStrokePtr> strokes = InkFile::Read(bytes);
    _strokes = std::move(strokes);
    co_return;
}

} // namespace mq::platform
