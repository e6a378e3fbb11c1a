/*
 * Draws small scenes of ink strokes and painted fields through PageImageGenerator and ImageUtils,
 * then checks size, format and chosen pixels of what comes back. Line and Scribbles supply the
 * ink, PaintedItem a background element, and Await hands over the finished result of each
 * asynchronous call. Full pages are expected at 1920 by 1080 and thumbnails at 576 by 324, three
 * tenths of that. Sizes are asserted before most pixel reads, because the coordinates only make
 * sense on a picture of the right size. The tests share no state, so they can run in any order.
 */
#include "book/ImageUtils.h"
#include "book/PageImageGenerator.h"
#include "platform/core/Failure.h"
#include "platform/imaging/Codecs.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/ink/InkStrokeSnapshot.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace mq {
namespace {

using testing::Await;

// The two points are the centre line, so a stroke from (100, 100) to (500, 100) of size 10 surely
// covers pixel (300, 100). Tests sample centre lines to stay clear of softened edges.
platform::InkStrokePtr Line(QPointF a, QPointF b, QColor color, double size, bool highlighter = false) {
    platform::InkDrawingAttributes attributes;
    attributes.Color = color;
    attributes.Size = QSizeF(size, size);
    attributes.DrawAsHighlighter = highlighter;
    attributes.IgnorePressure = true;
    platform::InkStrokeBuilder builder;
    builder.SetDefaultDrawingAttributes(attributes);
    return builder.CreateStroke({a, b});
}

// A plain painted element: a coloured field with a mark in its top-left corner.
class PaintedItem : public platform::IRenderable {
public:
    explicit PaintedItem(QSizeF size) : _size(size) {}
    QSizeF RenderSize() const override { return _size; }
    // The mark is a tenth of the target in each direction, so it grows with the target. At 1920 by
    // 1080 it covers 192 by 108, which holds pixel (20, 20) and leaves (1500, 800) green.
    void Render(QPainter& painter, const QSizeF& target) const override {
        painter.fillRect(QRectF(QPointF(), target), QColor(0, 128, 0));
        painter.fillRect(QRectF(0, 0, target.width() / 10, target.height() / 10), Qt::red);
    }

private:
    // The size the element reports, which need not be the size it is painted at: Render goes by
    // its target alone.
    QSizeF _size;
};

QImage DecodedPng(const QByteArray& bytes) {
    return platform::DecodeImage(bytes);
}

TEST(PageImages, BackgroundBitmapIsAlwaysThePageSize) {
    // The page size itself, half, a square and double. The square shows that the item has to fill
    // the page: fitted at 1080 by 1080, it would not reach the pixel at x 1500.
    for (QSizeF size : {QSizeF(1920, 1080), QSizeF(960, 540), QSizeF(1000, 1000), QSizeF(3840, 2160)}) {
        const PaintedItem item(size);
        const QImage picture = Await(PageImageGenerator::GetBackgroundBitmap(item));
        ASSERT_EQ(picture.size(), QSize(1920, 1080)) << size.width() << "x" << size.height();
        EXPECT_EQ(picture.format(), platform::BitmapFormat);
        const QColor middle = picture.pixelColor(1500, 800);
        // A few steps of tolerance leave room for rounding when the picture is scaled.
        EXPECT_NEAR(middle.green(), 128, 3);
        EXPECT_NEAR(picture.pixelColor(20, 20).red(), 255, 3);
    }
}

TEST(PageImages, InkBitmapIsThePageSizeOnTransparent) {
    const QImage ink = Await(PageImageGenerator::GetInkBitmap({Line({100, 100}, {500, 100}, Qt::blue, 10)}));
    ASSERT_EQ(ink.size(), QSize(1920, 1080));
    EXPECT_EQ(ink.pixelColor(1000, 800).alpha(), 0);
    const QColor onStroke = ink.pixelColor(300, 100);
    EXPECT_EQ(onStroke.alpha(), 255);
    EXPECT_GT(onStroke.blue(), 200);
    // No strokes still give a full transparent page, not a null image.
    EXPECT_EQ(Await(PageImageGenerator::GetInkBitmap({})).size(), QSize(1920, 1080));
}

TEST(PageImages, ThumbnailIsThreeTenthsOfThePageWithInkOverBackgroundOnWhite) {
    const QImage none = Await(ImageUtils::CreateThumbnailFast({}, QImage()));
    ASSERT_EQ(none.size(), QSize(576, 324));
    EXPECT_EQ(none.pixelColor(300, 200), QColor(Qt::white));

    QImage background = platform::CreateBitmap(1920, 1080, Qt::transparent);
    // The temporary painter is destroyed at the end of the statement, so painting has ended before
    // the picture is used. The right half stays transparent.
    QPainter(&background).fillRect(0, 0, 960, 1080, Qt::yellow);
    const QImage thumb =
        Await(ImageUtils::CreateThumbnailFast({Line({1000, 540}, {1800, 540}, Qt::black, 30)}, background));
    ASSERT_EQ(thumb.size(), QSize(576, 324));
    // A thumbnail pixel divided by 0.3 gives the page point: (100, 100) is about (333, 333) in the
    // yellow half, (400, 50) about (1333, 167) in the transparent half, and (420, 162) is (1400,
    // 540) on the stroke's centre line.
    EXPECT_EQ(thumb.pixelColor(100, 100), QColor(Qt::yellow));
    EXPECT_EQ(thumb.pixelColor(400, 50), QColor(Qt::white)); // white under transparency
    EXPECT_LT(thumb.pixelColor(420, 162).lightness(), 40);   // ink over it
}

// Pages whose thumbnail, drawn straight at its size, must look like the page
// drawn whole and averaged down.
struct ThumbnailCase {
    // Becomes the test's name once its spaces are replaced.
    const char* label;
    QList<platform::InkStrokePtr> strokes;
    bool background;
};

class ThumbnailLikeTheWholePageTest : public ::testing::TestWithParam<ThumbnailCase> {};

TEST_P(ThumbnailLikeTheWholePageTest, DiffersOnlyAtStrokeEdges) {
    // Stays a null image when the case has no background, which both ways of drawing must accept.
    QImage background;
    if (GetParam().background) {
        background = platform::CreateBitmap(1920, 1080, Qt::transparent);
        // The painter ends with this block, before either thumbnail reads the picture.
        QPainter painter(&background);
        painter.fillRect(0, 0, 960, 1080, Qt::yellow);
        // Half-transparent blue beside the yellow also compares how the two ways blend a
        // background over white.
        painter.fillRect(1300, 200, 300, 500, QColor(0, 0, 255, 128));
    }
    const QList<platform::InkStrokePtr>& strokes = GetParam().strokes;
    const QImage whole = Await(ImageUtils::CreateThumbnailFast(strokes, background));
    const QImage direct = PageImageGenerator::DrawThumbnail(platform::InkStrokeSnapshot(strokes), background);
    ASSERT_EQ(direct.size(), QSize(576, 324));
    ASSERT_EQ(direct.format(), whole.format());
    double total = 0;
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QColor a = whole.pixelColor(x, y), b = direct.pixelColor(x, y);
            for (int d : {a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue(), a.alpha() - b.alpha()}) {
                total += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
        }
    // The mean over all channels shows a broad shift in colour or position. One bad pixel hardly
    // moves it, so the largest single difference has its own limit.
    EXPECT_LT(total / (whole.width() * whole.height() * 4.0), 0.5);
    EXPECT_LE(worst, 96); // a stroke edge that falls across a pixel border
}

QList<platform::InkStrokePtr> Scribbles() {
    QList<platform::InkStrokePtr> strokes;
    // Forty slanted lines of sizes 1 to 9, starting at x 50 to 1805. The hue ends at 39 * 9 = 351,
    // inside the range of 0 to 359 that fromHsv takes.
    for (int k = 0; k < 40; ++k) {
        const double x = 50 + 45 * k, y = 100 + 20 * (k % 7);
        strokes.append(Line({x, y}, {x + 30, y + 700}, QColor::fromHsv(k * 9, 255, 200), 1 + k % 9));
    }
    // The pen lines end at y 920 or above, so the highlighter runs below them and is compared on
    // its own.
    strokes.append(Line({100, 950}, {1800, 960}, QColor(255, 255, 0, 200), 24, true));
    return strokes;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ThumbnailLikeTheWholePageTest,
    ::testing::Values(ThumbnailCase{"empty", {}, false}, ThumbnailCase{"background only", {}, true},
                      ThumbnailCase{"thick line", {Line({1000, 540}, {1800, 540}, Qt::black, 30)}, false},
                      ThumbnailCase{"thin pen and highlighter", Scribbles(), false},
                      ThumbnailCase{"ink over background", Scribbles(), true}),
    [](const auto& info) {
        // GoogleTest does not accept spaces in the names of parameterized tests.
        QString name = QString::fromLatin1(info.param.label);
        name.replace(' ', '_');
        return name.toStdString();
    });

TEST(PageImages, CombineImagesLaysTopOverBottom) {
    EXPECT_EQ(Await(ImageUtils::CombineImages(QImage(), QImage())).size(), QSize(1920, 1080));
    const QImage bottom = platform::CreateBitmap(1920, 1080, Qt::blue);
    const QImage top = platform::CreateBitmap(100, 50, Qt::red);
    const QImage only = Await(ImageUtils::CombineImages(bottom, QImage()));
    EXPECT_EQ(only, bottom);
    // QImage copies share their pixels until one is changed. A different buffer shows that the
    // result is a real copy, even with nothing to lay on top.
    EXPECT_NE(only.constBits(), bottom.constBits());
    const QImage both = Await(ImageUtils::CombineImages(bottom, top));
    EXPECT_EQ(both.size(), bottom.size());
    EXPECT_EQ(both.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(both.pixelColor(150, 10), QColor(Qt::blue)); // the background shows outside the top
    const QImage huge = platform::CreateBitmap(4000, 4000, Qt::red);
    EXPECT_EQ(Await(ImageUtils::CombineImages(top, huge)).size(), top.size()); // cut to the bottom's size
}

TEST(PageImages, CombinedPageIsAlways1920By1080At96DpiOnWhite) {
    struct Case {
        const char* label;
        QImage ink;
        QImage background;
        QColor atCorner;
    };
    // Ink larger than the page: scaled by 1920 / 3000, the red square of 300 becomes 192 wide and
    // still covers pixel (5, 5).
    QImage halfInk = platform::CreateBitmap(3000, 1688, Qt::transparent);
    QPainter(&halfInk).fillRect(0, 0, 300, 300, Qt::red);
    const Case cases[] = {
        {"ink and a smaller background", halfInk, platform::CreateBitmap(960, 540, Qt::blue), Qt::red},
        {"ink only on white", halfInk, QImage(), Qt::red},
        {"background only", QImage(), platform::CreateBitmap(640, 360, Qt::green), Qt::green},
        {"nothing: the blank page", QImage(), QImage(), Qt::white},
    };
    for (const Case& c : cases) {
        // A new buffer for each case, so its data holds one encoded page and nothing of the case
        // before.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(Await(PageImageGenerator::WriteCombinedImagesToStream(c.ink, c.background, buffer))) << c.label;
        const QImage page = DecodedPng(buffer.data());
        ASSERT_EQ(page.size(), QSize(1920, 1080)) << c.label;
        // Formats such as PNG store density in whole pixels per metre: 96 dpi becomes 3780, which
        // reads back as 96.012.
        EXPECT_NEAR(platform::DecodedDpi(buffer.data()), 96, 0.1) << c.label;
        EXPECT_EQ(page.pixelColor(5, 5), c.atCorner) << c.label;
        EXPECT_EQ(page.pixelColor(1900, 1060).alpha(), 255) << c.label; // transparent parts show white or background
    }
    // Ink that is present but fully transparent must end on white just as missing ink does.
    QImage transparentInk = platform::CreateBitmap(1920, 1080, Qt::transparent);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Await(PageImageGenerator::WriteCombinedImagesToStream(transparentInk, QImage(), buffer)));
    EXPECT_EQ(DecodedPng(buffer.data()).pixelColor(900, 500), QColor(Qt::white));
}

TEST(PageImages, AFailedWriteIsReportedNotSwallowed) {
    QBuffer closed; // not open: every write fails
    // The two writers report differently: this one returns false, while WriteBitmapHd throws.
    EXPECT_FALSE(Await(PageImageGenerator::WriteCombinedImagesToStream(QImage(), QImage(), closed)));
    EXPECT_THROW(Await(PageImageGenerator::WriteBitmapHd(platform::CreateBitmap(8, 8, Qt::red), closed, 96)),
                 platform::Failure);
}

TEST(PageImages, HighlighterDoesNotDarkenWhereTwoStrokesOverlap) {
    const QColor yellow(255, 230, 0);
    // The strokes cross at (500, 300), while (200, 300) lies on the first one alone.
    const QImage ink = Await(PageImageGenerator::GetInkBitmap(
        {Line({100, 300}, {900, 300}, yellow, 40, true), Line({500, 100}, {500, 700}, yellow, 40, true)}));
    const QColor single = ink.pixelColor(200, 300);
    const QColor overlap = ink.pixelColor(500, 300);
    // The stroke must be see-through for the comparison to mean anything, since two opaque strokes
    // would match anyway. Blended one over the other, an alpha of 128 would rise to about 192 at
    // the crossing.
    EXPECT_GT(single.alpha(), 0);
    EXPECT_LT(single.alpha(), 255);
    EXPECT_NEAR(overlap.alpha(), single.alpha(), 2);
    EXPECT_NEAR(overlap.red(), single.red(), 2);
}

} // namespace
} // namespace mq
