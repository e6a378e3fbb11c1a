#include "platform/ink/GifWriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace mq::platform;

// A whole GIF of one frame, as the ink file lays it out.
QByteArray Gif(const GifWriter::IndexedImage& image, int transparentIndex) {
    QByteArray gif;
    GifWriter::AppendHeader(gif, image.Size, image.Palette);
    GifWriter::AppendImage(gif, image, transparentIndex);
    return gif + ';';
}

enum class Pattern { Random, Constant, Ramp };

struct FrameCase {
    const char* name;
    QSize size;
    int colors;
    Pattern pattern;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

GifWriter::IndexedImage Frame(const FrameCase& c) {
    GifWriter::IndexedImage image;
    image.Size = c.size;
    for (int i = 0; i < c.colors; ++i)
        image.Palette.append(qRgb((i * 37) % 256, (i * 91) % 256, 255 - i));
    std::mt19937 random(77);
    const int pixels = c.size.width() * c.size.height();
    for (int i = 0; i < pixels; ++i) {
        switch (c.pattern) {
        case Pattern::Random:
            image.Indices.push_back(static_cast<quint8>(random() % c.colors));
            break;
        case Pattern::Constant:
            image.Indices.push_back(0);
            break;
        case Pattern::Ramp:
            image.Indices.push_back(static_cast<quint8>(i % c.colors));
            break;
        }
    }
    return image;
}

class GifFrame : public ::testing::TestWithParam<FrameCase> {};

// Qt's decoder reads back every pixel: the code widths, the dictionary's
// clearing when full and the runs coded side by side all come out as one
// valid stream.
TEST_P(GifFrame, DecodesToEveryPixel) {
    const GifWriter::IndexedImage image = Frame(GetParam());
    constexpr int transparent = 0;
    QBuffer buffer;
    buffer.setData(Gif(image, transparent));
    QImageReader reader(&buffer, "gif");
    const QImage decoded = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(decoded.size(), image.Size);
    for (int y = 0; y < image.Size.height(); ++y) {
        for (int x = 0; x < image.Size.width(); ++x) {
            const int index = image.Indices[static_cast<std::size_t>(y) * image.Size.width() + x];
            const QRgb expected = index == transparent ? 0 : image.Palette[index];
            const QRgb seen = decoded.pixel(x, y);
            if (index == transparent)
                ASSERT_EQ(qAlpha(seen), 0) << "at " << x << ", " << y;
            else
                ASSERT_EQ(seen, expected) << "at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GifFrame,
    ::testing::Values(FrameCase{"OnePixel", {1, 1}, 2, Pattern::Constant},
                      FrameCase{"SmallestCodeSize", {7, 3}, 4, Pattern::Ramp},
                      // Every string new: the code width grows to 12 bits and the dictionary fills.
                      FrameCase{"EveryStringNew", {1000, 70}, 256, Pattern::Ramp},
                      FrameCase{"NoiseOfAFullPalette", {300, 200}, 256, Pattern::Random},
                      // Long enough to be coded in runs, each cleared many times over.
                      FrameCase{"NoiseInRuns", {960, 540}, 16, Pattern::Random},
                      FrameCase{"EmptyPageInRuns", {960, 540}, 2, Pattern::Constant},
                      FrameCase{"RunsOfTwoColours", {256, 256}, 2, Pattern::Random},
                      FrameCase{"OddColourCountInRuns", {640, 480}, 5, Pattern::Ramp}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GifWriter, ColourTablesHoldAPowerOfTwoOfAtLeastTwo) {
    struct Case {
        qsizetype entries;
        int bits;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 3}, Case{16, 4}, Case{17, 5},
                          Case{255, 8}, Case{256, 8}}) {
        EXPECT_EQ(GifWriter::ColorTableBits(c.entries), c.bits) << c.entries << " entries";
        QByteArray header;
        GifWriter::AppendHeader(header, {3, 2}, QList<QRgb>(c.entries, qRgb(1, 2, 3)));
        // Signature, screen descriptor and the table padded to its power of two.
        EXPECT_EQ(header.size(), 6 + 7 + 3 * (1 << c.bits)) << c.entries << " entries";
    }
}

} // namespace
