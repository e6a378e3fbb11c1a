#include "platform/ink/GifWriter.h"

#include <QtConcurrent>
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace mq::platform::GifWriter {

namespace {

constexpr QByteArrayView Signature("GIF89a");
constexpr quint8 ImageSeparator = 0x2C;
constexpr quint8 ColorTableFlag = 0x80;
constexpr int MaxCodeBits = 12;
// The dictionary is cleared before code 4095 is handed out, as giflib does:
// some decoders mishandle a table that is exactly full.
constexpr int DictionaryLimit = (1 << MaxCodeBits) - 1;
// Pictures from this many pixels on are coded in up to MaxRuns runs side by side.
constexpr qsizetype MinRunPixels = 64 * 1024;
constexpr qsizetype MaxRuns = 8;
constexpr qsizetype MaxDictionaryBytes = 4 * 1024 * 1024;

void U8(QByteArray& out, quint8 value) {
    out.append(static_cast<char>(value));
}

void U16(QByteArray& out, quint16 value) {
    U8(out, static_cast<quint8>(value & 0xFF));
    U8(out, static_cast<quint8>(value >> 8));
}

// Codes of a changing width, lowest bit first.
class BitPacker {
public:
    void Put(std::uint64_t code, int width) {
        _bits |= code << _count;
        _count += width;
        while (_count >= 8) {
            _out.append(static_cast<char>(_bits & 0xFF));
            _bits >>= 8;
            _count -= 8;
        }
    }
    // Another packer's bits, after ours.
    void Append(const BitPacker& other) {
        for (const char byte : other._out)
            Put(static_cast<quint8>(byte), 8);
        if (other._count > 0)
            Put(other._bits, other._count);
    }
    QByteArray Take() {
        if (_count > 0)
            _out.append(static_cast<char>(_bits & 0xFF));
        _bits = 0;
        _count = 0;
        return std::move(_out);
    }

private:
    QByteArray _out;
    std::uint64_t _bits = 0;
    int _count = 0;
};

// The strings seen so far: the code of (prefix code, next index), looked up
// directly. Each entry carries the generation it was made in, so clearing
// the dictionary is counting up, not wiping the table.
class Dictionary {
public:
    explicit Dictionary(int minimumCodeSize)
        : _indexBits(minimumCodeSize), _table(std::size_t(1) << (MaxCodeBits + minimumCodeSize), 0) {}
    void Clear() {
        _generation += 1u << 16;
        // After 65,535 clears the generations come round again: wipe once.
        if (_generation == 0) {
            std::fill(_table.begin(), _table.end(), 0);
            _generation = 1u << 16;
        }
    }
    // The code of the string, or -1.
    int Find(int prefix, int index) const {
        const std::uint32_t entry = _table[Slot(prefix, index)];
        return (entry & GenerationMask) == _generation ? static_cast<int>(entry & CodeMask) : -1;
    }
    void Add(int prefix, int index, int code) {
        _table[Slot(prefix, index)] = _generation | static_cast<std::uint32_t>(code);
    }

private:
    static constexpr std::uint32_t CodeMask = 0xFFFF;
    static constexpr std::uint32_t GenerationMask = ~CodeMask;
    std::size_t Slot(int prefix, int index) const {
        return (static_cast<std::size_t>(prefix) << _indexBits) | static_cast<std::size_t>(index);
    }

    int _indexBits;
    // Generation 0 is the table's zeroes, never a live one.
    std::uint32_t _generation = 1u << 16;
    std::vector<std::uint32_t> _table;
};

// One run of the code stream: from a clear code (written only when it is
// the first run; a run after another starts where that one's clear code
// left the decoder) to `lastCode`, a clear code or the end of information.
void LzwRun(BitPacker& bits, const quint8* indices, qsizetype count, int minimumCodeSize, bool first, int lastCode) {
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    Dictionary dictionary(minimumCodeSize);

    int width = minimumCodeSize + 1;
    int next = endCode + 1;
    // Every code is written at the width the decoder reads it with: the
    // decoder adds its entry one code later than we do, so it widens when
    // the entry before ours fills the width.
    const auto write = [&](int code) {
        bits.Put(static_cast<std::uint64_t>(code), width);
        if (next >= (1 << width) && width < MaxCodeBits)
            ++width;
    };

    if (first)
        write(clearCode);
    if (count > 0) {
        // An index beyond the code size is no colour of the table; kept in
        // range, it cannot reach outside the dictionary.
        int prefix = indices[0] & (clearCode - 1);
        for (qsizetype i = 1; i < count; ++i) {
            Q_ASSERT(indices[i] < clearCode);
            const int index = indices[i] & (clearCode - 1);
            const int found = dictionary.Find(prefix, index);
            if (found >= 0) {
                prefix = found;
                continue;
            }
            write(prefix);
            if (next < DictionaryLimit) {
                dictionary.Add(prefix, index, next++);
            } else {
                write(clearCode);
                dictionary.Clear();
                width = minimumCodeSize + 1;
                next = endCode + 1;
            }
            prefix = index;
        }
        write(prefix);
    }
    write(lastCode);
}

} // namespace

int ColorTableBits(qsizetype entries) {
    int bits = 1;
    while (bits < 8 && (qsizetype(1) << bits) < entries)
        ++bits;
    return bits;
}

void AppendHeader(QByteArray& out, QSize screen, const QList<QRgb>& palette) {
    const int bits = ColorTableBits(palette.size());
    out.append(Signature);
    U16(out, static_cast<quint16>(screen.width()));
    U16(out, static_cast<quint16>(screen.height()));
    // Global table present, colour resolution and table size both `bits`.
    U8(out, static_cast<quint8>(ColorTableFlag | ((bits - 1) << 4) | (bits - 1)));
    U8(out, 0); // background colour index
    U8(out, 0); // pixel aspect ratio: square
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
        const QRgb color = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        U8(out, static_cast<quint8>(qRed(color)));
        U8(out, static_cast<quint8>(qGreen(color)));
        U8(out, static_cast<quint8>(qBlue(color)));
    }
}

void AppendSubBlocks(QByteArray& out, QByteArrayView data) {
    for (qsizetype pos = 0; pos < data.size(); pos += MaxSubBlockBytes) {
        const QByteArrayView block = data.sliced(pos, std::min(MaxSubBlockBytes, data.size() - pos));
        U8(out, static_cast<quint8>(block.size()));
        out.append(block);
    }
    U8(out, 0);
}

void AppendImage(QByteArray& out, const IndexedImage& image, int transparentIndex) {
    // Graphic control extension: no disposal, no delay, the transparent index.
    out.append(QByteArrayView("\x21\xF9\x04\x01\x00\x00", 6));
    U8(out, static_cast<quint8>(transparentIndex));
    U8(out, 0);

    U8(out, ImageSeparator);
    U16(out, 0);
    U16(out, 0);
    U16(out, static_cast<quint16>(image.Size.width()));
    U16(out, static_cast<quint16>(image.Size.height()));
    U8(out, 0); // no local colour table, not interlaced
    // GIF's smallest code size is 2, even for a two-colour table.
    const int codeSize = std::max(2, ColorTableBits(image.Palette.size()));
    U8(out, static_cast<quint8>(codeSize));
    AppendSubBlocks(out, Lzw(image.Indices.data(), static_cast<qsizetype>(image.Indices.size()), codeSize));
}

QByteArray Lzw(const quint8* indices, qsizetype count, int minimumCodeSize) {
    // A long picture is coded in runs side by side, each with a dictionary
    // of its own: one run ends with a clear code where the next begins
    // afresh, which any decoder reads as one stream. The dictionaries stay
    // within MaxDictionaryBytes together; the runs do not depend on the
    // machine's threads, so neither do the bytes.
    const qsizetype dictionaryBytes = qsizetype(sizeof(std::uint32_t)) << (MaxCodeBits + minimumCodeSize);
    const qsizetype affordable = std::clamp<qsizetype>(MaxDictionaryBytes / dictionaryBytes, 1, MaxRuns);
    const qsizetype runCount = count < MinRunPixels ? 1 : affordable;
    const int clearCode = 1 << minimumCodeSize;
    std::vector<BitPacker> runs(static_cast<std::size_t>(runCount));
    const auto code = [&](qsizetype run) {
        const qsizetype from = count * run / runCount;
        const qsizetype to = count * (run + 1) / runCount;
        LzwRun(runs[static_cast<std::size_t>(run)], indices + from, to - from, minimumCodeSize, run == 0,
               run == runCount - 1 ? clearCode + 1 : clearCode);
    };
    if (runCount == 1) {
        code(0);
        return runs.front().Take();
    }
    std::vector<qsizetype> order(static_cast<std::size_t>(runCount));
    std::iota(order.begin(), order.end(), 0);
    QtConcurrent::blockingMap(order, [&code](qsizetype run) { code(run); });
    BitPacker stream = std::move(runs.front());
    for (std::size_t run = 1; run < runs.size(); ++run)
        stream.Append(runs[run]);
    return stream.Take();
}

} // namespace mq::platform::GifWriter
