#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRgb>
#include <QSize>
#include <vector>

namespace mq::platform {

// The pieces of a GIF89a file that the ink file is made of: the logical
// screen with its colour table, one image of palette indices, LZW-coded, and
// data sub-blocks. Qt reads GIFs but cannot write them. Pure functions, safe
// on any thread.
namespace GifWriter {

// One frame: a palette of at most 256 colours and one index a pixel, row by
// row from the top.
struct IndexedImage {
    QSize Size;
    QList<QRgb> Palette;
    std::vector<quint8> Indices;
};

inline constexpr qsizetype MaxSubBlockBytes = 255;
inline constexpr int MaxPaletteSize = 256;

// The bits a colour table needs for this many entries, 1 to 8: a GIF table
// holds a power of two of at least two colours.
int ColorTableBits(qsizetype entries);

// "GIF89a", the logical screen of the given size and the palette as its
// global colour table, padded with black to its power of two.
void AppendHeader(QByteArray& out, QSize screen, const QList<QRgb>& palette);
// The data in sub-blocks of at most 255 bytes, then the empty terminator.
void AppendSubBlocks(QByteArray& out, QByteArrayView data);
// A graphic control extension that makes `transparentIndex` see-through,
// then the image at the origin, coded with the global colour table.
void AppendImage(QByteArray& out, const IndexedImage& image, int transparentIndex);

// The LZW code stream of the indices (each below 2^minimumCodeSize), from
// the first clear code to the end-of-information code, packed from the
// lowest bit; the dictionary is cleared whenever it is full, as decoders
// everywhere expect. A long picture is coded in pieces on the global thread
// pool, joined by clear codes.
QByteArray Lzw(const quint8* indices, qsizetype count, int minimumCodeSize);

} // namespace GifWriter

} // namespace mq::platform
