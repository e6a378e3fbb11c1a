#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <memory>
#include <vector>

// One zlib stream made of pieces compressed on their own, on any threads,
// and joined in order: each piece is raw deflate flushed to a byte boundary
// (the last one finished), so the pieces follow each other as one stream,
// and their checksums combine into the stream's.
namespace mq::SplitDeflate {

struct Piece {
    QByteArray Deflated;
    std::uint32_t Adler = 1;
    std::int64_t Length = 0;
};

// Compresses pieces one after another, fed in parts, keeping its working
// memory between them. One thread at a time. Fails with Failure.
class Compressor {
public:
    // Level is zlib's (1 to 9).
    explicit Compressor(int level);
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Begins a new piece.
    void Start();
    // Adds data to the piece.
    void Add(QByteArrayView data);
    // Ends the piece; last marks the stream's final piece.
    Piece Finish(bool last);

    // The whole piece at once.
    Piece Compress(QByteArrayView data, bool last);

private:
    void Deflate(QByteArrayView data, int flush);

    int _level;
    struct State;
    std::unique_ptr<State> _state;
    Piece _piece;
};

// The zlib stream of the pieces in order (the last one made with last set).
QByteArray Join(const std::vector<Piece>& pieces);

} // namespace mq::SplitDeflate
