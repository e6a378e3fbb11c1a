/*
 * Checks the exported picture of a page and the PDF made from many pages by looking at single
 * pixels and samples. Ink is built from straight thick strokes, so it is known which points lie on
 * it. The banded picture is compared with one drawn in a single piece, the PNG with the picture it
 * encodes, and the PDF is read back to check its page sizes, image data and order.
 */
#include "sharing/PageExport.h"

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/Codecs.h"
#include "platform/imaging/Resize.h"
#include "platform/ink/CanvasRenderTarget.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "tests/sharing/PdfTestSupport.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace mq {
namespace {

// Makes a straight stroke from 41 evenly spaced points at equal pressure. From x 100 to 1800 they
// lie 42.5 apart. At a size of 24, a pixel on the centre line is well inside the ink, away from
// its blended edges.
platform::InkStrokeSnapshot ThickLine(QPointF from, QPointF to, QColor color = Qt::black) {
    platform::InkStrokeBuilder builder;
    platform::InkDrawingAttributes attributes;
    attributes.Color = color;
    attributes.Size = QSizeF(24, 24);
    builder.SetDefaultDrawingAttributes(attributes);
    QList<platform::InkPoint> points;
    for (int k = 0; k <= 40; ++k)
        points.append(platform::InkPoint{from + (to - from) * (k / 40.0), 0.5f});
    return platform::InkStrokeSnapshot({builder.CreateStrokeFromInkPoints(points, QTransform())});
}

TEST(CombinedPicture, IsTheInkOverTheBackgroundOnWhiteAtThePagesSize) {
    // A background of another size is scaled to the page; its transparent half shows white.
    platform::WriteableBitmap background = platform::CreateBitmap(960, 540, Qt::transparent);
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 480; ++x)
            background.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QImage page = PageExport::CombinedPicture(ThickLine({100, 800}, {1800, 800}, QColor(0, 0, 255)), background);
    ASSERT_EQ(page.size(), QSize(1920, 1080));
    EXPECT_FALSE(page.hasAlphaChannel());
    EXPECT_EQ(page.pixel(100, 100), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(1500, 100), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(1500, 800), qRgb(0, 0, 255));
    // Nothing at all is a white page; the PNG is the same picture at 96 dpi.
    const QImage blank = PageExport::CombinedPicture({}, {});
    EXPECT_EQ(blank.pixel(960, 540), qRgb(255, 255, 255));
    const QByteArray png = PageExport::CombinedPng(ThickLine({100, 800}, {1800, 800}), {});
    const QImage decoded = platform::DecodeImage(png);
    ASSERT_EQ(decoded.size(), QSize(1920, 1080));
    EXPECT_EQ(qGray(decoded.pixel(900, 800)), 0);
    EXPECT_NEAR(platform::DecodedDpi(png), 96.0, 0.1);
}

TEST(CombinedPicture, IsMadeInBandsWithoutSeams) {
    // Strokes crossing every band's edge, a highlighter among them, over a
    // background: the picture made whole (ink at 150 dpi, shrunk bilinear)
    // must match the one made in bands, row for row.
    QList<platform::InkStrokePtr> strokes;
    // The strokes are slanted, each moving 100 to the right over nearly the whole height, so a
    // band drawn with a wrong offset would shift them visibly at its edge. Their colours run from
    // blue towards red.
    for (int k = 0; k < 12; ++k)
        strokes.append(
            ThickLine({80.0 + 150 * k, 20}, {180.0 + 150 * k, 1060}, QColor(20 * k, 0, 255 - 20 * k)).ToClones());
    platform::InkStrokeBuilder builder;
    platform::InkDrawingAttributes marker;
    marker.Color = QColor(255, 255, 0);
    marker.Size = QSizeF(40, 40);
    marker.DrawAsHighlighter = true;
    builder.SetDefaultDrawingAttributes(marker);
    strokes.append(builder.CreateStrokeFromInkPoints({{QPointF(960, 30), 0.5f}, {QPointF(970, 1050), 0.5f}}, {}));
    platform::WriteableBitmap background = platform::CreateBitmap(1920, 1080, QColor(230, 240, 255));

    platform::CanvasRenderTarget ink(1920, 1080, 150);
    ink.Clear(Qt::transparent);
    ink.DrawInk(strokes);
    QImage whole(1920, 1080, QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
        QPainter painter(&whole);
        painter.drawImage(QPoint(0, 0), background);
        painter.drawImage(QPoint(0, 0),
                          platform::ResizeBitmap(ink.Bitmap(), 1920, 1080, platform::BitmapInterpolationMode::Linear));
    }

    const QImage banded = PageExport::CombinedPicture(platform::InkStrokeSnapshot(strokes), background);
    ASSERT_EQ(banded.size(), whole.size());
    // Holds the largest difference of any colour channel over all pixels. A difference of 1 is
    // allowed for rounding; a seam would exceed it in the rows at a band's edge.
    int worst = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            const QRgb a = banded.pixel(x, y);
            const QRgb b = whole.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 1);
    // And the PNG holds exactly that picture.
    const QImage decoded =
        platform::DecodeImage(PageExport::CombinedPng(platform::InkStrokeSnapshot(strokes), background))
            .convertToFormat(QImage::Format_RGB32);
    // Comparing two QImages also compares their formats, hence the conversion of the decoded PNG
    // to RGB32 first.
    EXPECT_EQ(decoded, banded);
}

class WritePdfDocument : public ::testing::TestWithParam<int> {};

TEST_P(WritePdfDocument, HasOneFilledLandscapePagePerBookPageInOrder) {
    const int count = GetParam();
    std::vector<PageExport::PageSource> pages;
    for (int i = 0; i < count; ++i) {
        // Each page's own colour in its top-left corner tells the pages apart.
        platform::WriteableBitmap background = platform::CreateBitmap(1920, 1080, QColor(10 * i, 100, 200));
        pages.push_back({ThickLine({200, 500}, {1700, 500}), background});
    }
    QList<int> progress;
    const QByteArray pdf = PageExport::WritePdfDocument(pages, [&](int n) { progress.append(n); });
    const testing::PdfFile file = testing::ReadPdf(pdf);
    EXPECT_TRUE(file.Valid);
    ASSERT_EQ(file.PageBoxes.size(), count);
    for (const QRectF& box : file.PageBoxes)
        EXPECT_EQ(box, QRectF(0, 0, 1920, 1080));
    ASSERT_EQ(file.Images.size(), count);
    for (int i = 0; i < count; ++i) {
        const testing::PdfImage& image = file.Images[i];
        EXPECT_EQ(image.Width, 1920);
        EXPECT_EQ(image.Height, 1080);
        // Stored losslessly: the exact colours come back.
        EXPECT_EQ(image.Filter, "FlateDecode");
        // Three bytes per pixel without padding, 6220800 in all. The size is asserted because the
        // samples below are indexed directly.
        ASSERT_EQ(image.Samples.size(), 1920 * 1080 * 3) << "page " << i;
        EXPECT_EQ(quint8(image.Samples[0]), 10 * i);
        EXPECT_EQ(quint8(image.Samples[1]), 100);
        EXPECT_EQ(quint8(image.Samples[2]), 200);
        // The byte offset of the pixel at column 960 in row 500, which lies on the black stroke:
        // (500 * 1920 + 960) * 3 = 2882880.
        const qsizetype onInk = (qsizetype(500) * 1920 + 960) * 3;
        EXPECT_LT(quint8(image.Samples[onInk]), 40);
    }
    // Progress is reported once per page as the number finished, rising by one from 1 to the page
    // count, even when several pictures are made at once.
    QList<int> expected;
    for (int n = 1; n <= count; ++n)
        expected.append(n);
    EXPECT_EQ(progress, expected);
}

// More pages than pictures are made at once, so the window moves.
INSTANTIATE_TEST_SUITE_P(Pages, WritePdfDocument, ::testing::Values(1, 3, 17));

} // namespace
} // namespace mq
