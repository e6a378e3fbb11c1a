/*
 * Checks the deflate, PDF and PNG writers by reading their output back with other code: zlib's
 * uncompress, a small PDF reader and the platform's image decoder. Sample makes repeatable bytes;
 * Deflated compresses them piece by piece and joins the pieces into one stream. That stream is
 * tested by itself first, then handed to the PDF and PNG writers, which take picture data already
 * compressed.
 */
#include "sharing/PdfFile.h"

#include "platform/core/Failure.h"
#include "platform/imaging/Codecs.h"
#include "sharing/PngFile.h"
#include "sharing/SplitDeflate.h"
#include "tests/sharing/PdfTestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace mq {
namespace {

// Bytes that compress somewhat, like rows of a page, reproducible from the seed.
QByteArray Sample(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    // A xorshift generator that starts at zero stays at zero, so the seed is added to a large
    // constant.
    quint32 state = 2463534242u + static_cast<quint32>(seed);
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // About one byte in seven varies and the rest are 255, which gives the compressor runs to
        // shorten.
        bytes[i] = static_cast<char>((state % 7 == 0) ? state >> 8 : 255);
    }
    return bytes;
}

QByteArray Deflated(const QList<QByteArray>& parts, QByteArray* whole) {
    SplitDeflate::Compressor compressor(1);
    std::vector<SplitDeflate::Piece> pieces;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Only the last piece is marked final: a deflate stream ends at its final block, so pieces
        // after an earlier one would not be read. The plain bytes are appended to whole, which
        // callers therefore pass in empty.
        pieces.push_back(compressor.Compress(parts[i], i == parts.size() - 1));
        whole->append(parts[i]);
    }
    return SplitDeflate::Join(pieces);
}

// Piece sizes of one stream: one piece, many, empty ones among them and last,
// and pieces larger than the compressor's output step.
class SplitDeflateJoin : public ::testing::TestWithParam<std::vector<qsizetype>> {};

TEST_P(SplitDeflateJoin, InflatesAsOneStreamWithItsChecksum) {
    QList<QByteArray> parts;
    int seed = 0;
    for (const qsizetype size : GetParam())
        parts.append(Sample(size, ++seed));
    QByteArray whole;
    const QByteArray stream = Deflated(parts, &whole);
    // uncompress checks the header and the combined Adler-32 too.
    const QByteArray inflated = testing::Inflate(stream, whole.size() + 1);
    ASSERT_EQ(inflated.size(), whole.size());
    EXPECT_EQ(inflated, whole);
}

INSTANTIATE_TEST_SUITE_P(Pieces, SplitDeflateJoin,
                         ::testing::Values(std::vector<qsizetype>{1000}, std::vector<qsizetype>{0},
                                           std::vector<qsizetype>{5761, 5761, 5761, 5761, 5761, 5761, 5761, 5761},
                                           std::vector<qsizetype>{300000, 0, 17, 700000},
                                           std::vector<qsizetype>{4096, 4096, 0}));

TEST(SplitDeflateCompressor, FedInPartsIsTheSameAsAtOnce) {
    const QByteArray data = Sample(200000, 9);
    SplitDeflate::Compressor compressor(1);
    compressor.Start();
    // Steps of 5761 cut the 200000 bytes into 34 full parts and a last one of 4126, which std::min
    // keeps inside the data.
    for (qsizetype at = 0; at < data.size(); at += 5761)
        compressor.Add(QByteArrayView(data).sliced(at, std::min<qsizetype>(5761, data.size() - at)));
    const SplitDeflate::Piece parts = compressor.Finish(true);
    // The same compressor is used again after Finish, so equal checksums also show that nothing of
    // the first run is carried over.
    const SplitDeflate::Piece once = compressor.Compress(data, true);
    EXPECT_EQ(parts.Adler, once.Adler);
    EXPECT_EQ(parts.Length, data.size());
    EXPECT_EQ(testing::Inflate(SplitDeflate::Join({parts}), data.size()), data);
}

TEST(PdfFile, CrossReferencePointsAtEveryObjectAndTheTrailerAtTheTable) {
    PdfFile pdf(QSizeF(1920, 1080), QStringLiteral("Tavrel (Marqueboard)"));
    QByteArray raw;
    const QByteArray stream = Deflated({QByteArray(4 * 2 * 3, '\x40')}, &raw);
    pdf.AddImagePage(QSize(4, 2), stream);
    pdf.AddImagePage(QSize(4, 2), stream);
    EXPECT_EQ(pdf.PageCount(), 2);
    const QByteArray bytes = pdf.Finish();

    const qsizetype table = bytes.lastIndexOf("startxref\n");
    ASSERT_GT(table, 0);
    // Skips the ten characters of "startxref\n"; the number on the next line is the table's byte
    // offset in the file.
    const qsizetype tableAt = bytes.mid(table + 10).split('\n').value(0).toLongLong();
    ASSERT_TRUE(bytes.mid(tableAt).startsWith("xref\n0 "));
    const QList<QByteArray> lines = bytes.mid(tableAt).split('\n');
    const int count = lines.value(1).split(' ').value(1).toInt();
    // Catalog, tree, three objects a page and the information record.
    ASSERT_EQ(count, 1 + 2 + 2 * 3 + 1);
    EXPECT_EQ(lines.value(2), "0000000000 65535 f ");
    for (int object = 1; object < count; ++object) {
        const QByteArray entry = lines.value(2 + object);
        // A table entry is exactly 20 bytes long, and the split took its newline away.
        ASSERT_EQ(entry.size() + 1, 20) << "entry " << object;
        const qsizetype at = entry.left(10).toLongLong();
        EXPECT_TRUE(bytes.mid(at).startsWith(QByteArray::number(object) + " 0 obj\n")) << "object " << object;
    }
    EXPECT_TRUE(bytes.contains("/Creator (Tavrel \\(Marqueboard\\))"));
    // Each page takes three objects, so the page objects are 3 and 6.
    EXPECT_TRUE(bytes.contains("/Type /Pages /Kids [ 3 0 R 6 0 R ] /Count 2"));

    const testing::PdfFile read = testing::ReadPdf(bytes);
    EXPECT_TRUE(read.Valid);
    ASSERT_EQ(read.Images.size(), 2);
    EXPECT_EQ(read.Images[1].Samples, raw);
}

TEST(PdfFile, RefusesAnEmptyDocumentAndPagesWithoutPictures) {
    PdfFile empty(QSizeF(1920, 1080), QStringLiteral("Tavrel Marqueboard"));
    EXPECT_THROW(empty.AddImagePage(QSize(4, 2), QByteArray()), platform::Failure);
    EXPECT_THROW(empty.Finish(), platform::Failure);
}

TEST(PngFile, IsRgbAtItsResolution) {
    // Two rows of three pixels, each row led by its filter type.
    QByteArray rows;
    for (int y = 0; y < 2; ++y) {
        // Filter type 0 leaves the row's bytes as they are, so they can be written here as plain
        // RGB.
        rows.append('\0');
        for (int x = 0; x < 3; ++x)
            rows.append(char(10 * x)).append(char(100 + y)).append(char(200));
    }
    QByteArray unused;
    const QByteArray png = PngFile::FromDeflatedRows(QSize(3, 2), 96, Deflated({rows}, &unused));
    const QImage decoded = platform::DecodeImage(png);
    ASSERT_EQ(decoded.size(), QSize(3, 2));
    EXPECT_EQ(decoded.pixel(2, 1), qRgb(20, 101, 200));
    EXPECT_EQ(decoded.pixel(0, 0), qRgb(0, 100, 200));
    // PNG stores whole pixels per metre: 96 dpi is about 3779.5, and 3780 reads back as 96.01.
    EXPECT_NEAR(platform::DecodedDpi(png), 96.0, 0.1);
}

} // namespace
} // namespace mq
