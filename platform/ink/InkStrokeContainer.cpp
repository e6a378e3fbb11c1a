#include "platform/ink/InkStrokeContainer.h"

#include "platform/core/Failure.h"
#include "platform/ink/InkFile.h"

#include <algorithm>
#include <unordered_map>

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

bool InkStrokeContainer::IsFrozenFrom(const FrozenFrom& entry, const InkStrokePtr& stroke) const {
    return entry.Address == stroke.get() && !entry.Source.owner_before(stroke) && !stroke.owner_before(entry.Source);
}

bool InkStrokeContainer::IsUnchangedAt(std::size_t index) const {
    const InkStrokePtr& stroke = _strokes[static_cast<qsizetype>(index)];
    return index < _frozenFrom.size() && IsFrozenFrom(_frozenFrom[index], stroke) &&
           _frozenFrom[index].Version == stroke->Version();
}

InkStrokeSnapshot InkStrokeContainer::TakeSnapshot() const {
    const std::size_t count = static_cast<std::size_t>(_strokes.size());
    const std::size_t chunkSize = InkStrokeSnapshot::ChunkSize;
    const std::span<const InkStrokeSnapshot::ChunkPtr> previous = _lastSnapshot.Chunks();
    std::vector<InkStrokeSnapshot::ChunkPtr> chunks;
    chunks.reserve((count + chunkSize - 1) / chunkSize);
    // The entries from the first chunk that is not the previous one onwards;
    // those before it stay as they are.
    std::size_t firstChange = count;
    std::vector<FrozenFrom> changed;
    // Built only when strokes moved (a deletion, a reload), not when they were appended.
    std::unordered_map<const InkStroke*, std::size_t> lastIndex;
    bool indexed = false;

    for (std::size_t start = 0; start < count; start += chunkSize) {
        const std::size_t end = std::min(count, start + chunkSize);
        const std::size_t k = start / chunkSize;
        bool same = k < previous.size() && previous[k]->Strokes.size() == end - start;
        for (std::size_t i = start; same && i < end; ++i)
            same = IsUnchangedAt(i);
        if (same) {
            chunks.push_back(previous[k]);
            if (firstChange < start)
                changed.insert(changed.end(), _frozenFrom.begin() + start, _frozenFrom.begin() + end);
            continue;
        }

        firstChange = std::min(firstChange, start);
        auto chunk = std::make_shared<InkStrokeSnapshot::Chunk>();
        chunk->Strokes.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            const InkStrokePtr& stroke = _strokes[static_cast<qsizetype>(i)];
            std::size_t j = _frozenFrom.size();
            if (i < _frozenFrom.size() && IsFrozenFrom(_frozenFrom[i], stroke)) {
                j = i;
            } else if (i < _frozenFrom.size() || indexed) {
                // A stroke out of its place: the strokes moved, so look for it.
                // Past the end, with nothing moved, a stroke is a new one.
                if (!indexed) {
                    lastIndex.reserve(_frozenFrom.size());
                    for (std::size_t n = 0; n < _frozenFrom.size(); ++n)
                        lastIndex.emplace(_frozenFrom[n].Address, n);
                    indexed = true;
                }
                const auto found = lastIndex.find(stroke.get());
                if (found != lastIndex.end() && IsFrozenFrom(_frozenFrom[found->second], stroke))
                    j = found->second;
            }
            if (j < _frozenFrom.size() && _frozenFrom[j].Version == stroke->Version())
                chunk->Strokes.push_back(_lastSnapshot.At(static_cast<int>(j)));
            else
                chunk->Strokes.push_back(InkStrokeSnapshot::Freeze(*stroke));
            changed.push_back({stroke.get(), stroke, stroke->Version()});
        }
        chunks.push_back(std::move(chunk));
    }

    // Nothing changed: the last snapshot serves as it is.
    if (firstChange == count && chunks.size() == previous.size())
        return _lastSnapshot;
    _lastSnapshot = InkStrokeSnapshot::FromChunks(std::move(chunks));
    _frozenFrom.erase(_frozenFrom.begin() + static_cast<std::ptrdiff_t>(std::min(firstChange, _frozenFrom.size())),
                      _frozenFrom.end());
    _frozenFrom.insert(_frozenFrom.end(), std::make_move_iterator(changed.begin()),
                       std::make_move_iterator(changed.end()));
    return _lastSnapshot;
}

void InkStrokeContainer::RestoreSnapshot(const InkStrokeSnapshot& snapshot) {
    QList<InkStrokePtr> strokes = snapshot.ToClones();
    std::vector<FrozenFrom> from;
    from.reserve(static_cast<std::size_t>(strokes.size()));
    for (const InkStrokePtr& stroke : std::as_const(strokes))
        from.push_back({stroke.get(), stroke, stroke->Version()});
    _strokes = std::move(strokes);
    _lastSnapshot = snapshot;
    _frozenFrom = std::move(from);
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
