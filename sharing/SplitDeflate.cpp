#include "sharing/SplitDeflate.h"

#include "platform/core/Failure.h"

#include <memory>
#include <zlib.h>

namespace mq::SplitDeflate {

namespace {

[[noreturn]] void Fail() {
    throw platform::Failure(QStringLiteral("The picture could not be compressed."));
}

// Output grows by this much at a time, so no buffer of the worst case is held.
constexpr qsizetype OutputStep = 64 * 1024;

} // namespace

struct Compressor::State {
    z_stream Stream{};
    bool Ready = false;
};

Compressor::Compressor(int level) : _level(level), _state(std::make_unique<State>()) {}

Compressor::~Compressor() {
    if (_state->Ready)
        deflateEnd(&_state->Stream);
}

void Compressor::Start() {
    if (!_state->Ready) {
        // Negative window bits: raw deflate, no header or checksum of its own.
        if (deflateInit2(&_state->Stream, _level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            Fail();
        _state->Ready = true;
    } else if (deflateReset(&_state->Stream) != Z_OK) {
        Fail();
    }
    _piece = Piece();
}

void Compressor::Deflate(QByteArrayView data, int flush) {
    if (!_state->Ready || data.size() > qsizetype(0x7FFFFFFF))
        Fail();
    z_stream& stream = _state->Stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    for (;;) {
        const qsizetype used = _piece.Deflated.size();
        _piece.Deflated.resize(used + OutputStep);
        stream.next_out = reinterpret_cast<Bytef*>(_piece.Deflated.data() + used);
        stream.avail_out = static_cast<uInt>(OutputStep);
        const int result = deflate(&stream, flush);
        _piece.Deflated.resize(used + OutputStep - static_cast<qsizetype>(stream.avail_out));
        if (result == Z_STREAM_END)
            return;
        if (result != Z_OK && result != Z_BUF_ERROR)
            Fail();
        // Room left over means zlib has taken all it was given and written all it can.
        if (stream.avail_out > 0 && stream.avail_in == 0 && flush != Z_FINISH)
            return;
    }
}

void Compressor::Add(QByteArrayView data) {
    _piece.Adler = static_cast<std::uint32_t>(
        adler32_z(_piece.Adler, reinterpret_cast<const Bytef*>(data.constData()), static_cast<z_size_t>(data.size())));
    _piece.Length += data.size();
    Deflate(data, Z_NO_FLUSH);
}

Piece Compressor::Finish(bool last) {
    Deflate(QByteArrayView(), last ? Z_FINISH : Z_SYNC_FLUSH);
    _piece.Deflated.squeeze();
    return std::move(_piece);
}

Piece Compressor::Compress(QByteArrayView data, bool last) {
    Start();
    Add(data);
    return Finish(last);
}

QByteArray Join(const std::vector<Piece>& pieces) {
    qsizetype size = 2 + 4;
    for (const Piece& piece : pieces)
        size += piece.Deflated.size();
    QByteArray stream;
    stream.reserve(size);
    // Deflate with a 32 KB window; the check bits make the header a multiple of 31.
    stream.append(char(0x78));
    stream.append(char(0x01));
    uLong adler = 1;
    for (const Piece& piece : pieces) {
        stream.append(piece.Deflated);
        adler = adler32_combine(adler, piece.Adler, static_cast<z_off_t>(piece.Length));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.append(char((adler >> shift) & 0xFF));
    return stream;
}

} // namespace mq::SplitDeflate
