/*
 * Checks how strokes are copied, how points between two ends are laid out, how a canvas becomes a
 * bitmap and how a screen drag becomes page units. The copy tests share a moved stroke whose
 * transform both scales and translates, so a copy shows which part it kept. Two settings are
 * global, the build and the page scale and rotation, and each test that changes them puts them
 * back before it ends.
 */
#include "book/BuildInfo.h"
#include "canvas/InkUtils.h"
#include "canvas/MoveUtils.h"
#include "platform/ink/InkRenderer.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "shell/Global.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

using testing::Await;

platform::InkStrokePtr MovedStroke() {
    platform::InkPoint a;
    a.Position = {1, 2};
    a.Pressure = 0.3f;
    a.TiltX = 10;
    a.TiltY = -5;
    a.Timestamp = 1234;
    platform::InkPoint b = a;
    b.Position = {3, 4};
    platform::InkDrawingAttributes attributes;
    attributes.Color = Qt::red;
    platform::InkStrokeBuilder builder;
    // Only dx 10 and dy 20 may reach the points of a single copy: (1, 2) becomes (11, 22), where
    // the full matrix would give (12, 24).
    builder.SetDefaultDrawingAttributes(attributes);
    // A translation with a scale the copy must drop.
    return builder.CreateStrokeFromInkPoints({a, b}, QTransform(2, 0, 0, 2, 10, 20));
}

TEST(InkUtils, CreateNewStrokeBakesInTheTranslationOnly) {
    const auto copy = InkUtils::CreateNewStroke(*MovedStroke());
    EXPECT_TRUE(copy->PointTransform().isIdentity());
    ASSERT_EQ(copy->GetInkPoints().size(), 2u);
    EXPECT_EQ(copy->GetInkPoints()[0].Position, QPointF(11, 22));
    EXPECT_EQ(copy->GetInkPoints()[1].Position, QPointF(13, 24));
    EXPECT_EQ(copy->GetInkPoints()[0].TiltX, 10);
    EXPECT_EQ(copy->GetInkPoints()[0].Timestamp, 1234u);
    EXPECT_EQ(copy->DrawingAttributes().Color, QColor(Qt::red));

    // The override is process-wide, so it is lifted right after the copy. Under this build the
    // pressure survives, while tilt and timestamp come out as zero.
    BuildInfo::SetBuildForTesting(Build::Anniversary);
    const auto old = InkUtils::CreateNewStroke(*MovedStroke());
    BuildInfo::SetBuildForTesting(std::nullopt);
    EXPECT_FLOAT_EQ(old->GetInkPoints()[0].Pressure, 0.3f);
    EXPECT_EQ(old->GetInkPoints()[0].TiltX, 0);
    EXPECT_EQ(old->GetInkPoints()[0].Timestamp, 0u);
}

TEST(InkUtils, AStrokeThatNeverMovedIsCopiedWithItsPointsAndTheirOutline) {
    platform::InkPoint a;
    a.Position = {1, 2};
    a.TiltX = 10;
    a.Timestamp = 1234;
    platform::InkPoint b = a;
    b.Position = {30, 40};
    platform::InkStrokeBuilder builder;
    const platform::InkStrokePtr still = builder.CreateStrokeFromInkPoints({a, b}, QTransform());
    // Called for its side effect: it leaves an outline in the cache, which the copy is then
    // expected to find through the point data it shares.
    platform::InkRenderer::StrokeOutline(*still);

    const auto copy = InkUtils::CreateNewStroke(*still);
    EXPECT_NE(copy, still);
    EXPECT_NE(copy->Id(), still->Id());
    EXPECT_EQ(copy->PointData(), still->PointData());
    EXPECT_TRUE(platform::InkRenderer::HasCachedOutline(*copy));

    // The old build drops tilt and time, so its copy has points of its own.
    BuildInfo::SetBuildForTesting(Build::Anniversary);
    const auto old = InkUtils::CreateNewStroke(*still);
    BuildInfo::SetBuildForTesting(std::nullopt);
    EXPECT_NE(old->PointData(), still->PointData());
    EXPECT_EQ(old->GetInkPoints()[0].TiltX, 0);
}

// Unlike CreateNewStroke, the list version bakes nothing in: each copy shares its source's point
// data and keeps the whole transform, scale included.
TEST(InkUtils, CreateNewStrokesClonesInOrder) {
    const auto a = MovedStroke();
    const auto b = MovedStroke();
    const auto copies = InkUtils::CreateNewStrokes({a, b});
    ASSERT_EQ(copies.size(), 2);
    EXPECT_NE(copies[0], a);
    EXPECT_EQ(copies[1]->PointData(), b->PointData());
    EXPECT_EQ(copies[0]->PointTransform(), a->PointTransform());
}

TEST(InkUtils, PointsBetweenAreEighteenWithoutTheEnds) {
    const auto points = InkUtils::GetPointsBetween({0, 0}, {1, 0});
    // Eighteen evenly spaced values from 0.1 to 0.95 lie 0.85 / 17 = 0.05 apart, so 0.05 is left
    // out as well as the two ends.
    ASSERT_EQ(points.size(), 18);
    EXPECT_NEAR(points.first().x(), 0.1, 1e-12);
    EXPECT_NEAR(points.last().x(), 0.95, 1e-9);
    EXPECT_EQ(InkUtils::WayPoint({0, 0}, {10, -20}, 0.25), QPointF(2.5, -5));
}

TEST(InkUtils, RenderTargetHoldsTheInkAndTurnsIntoABitmap) {
    const auto target = InkUtils::ConvertInkCanvasToRenderTarget({}, 100, 50, Qt::white, 192);
    // The size is given in units of 1/96 inch, so at 192 dpi 100 by 50 becomes 200 by 100 pixels.
    EXPECT_EQ(target->PixelWidth(), 200);
    EXPECT_EQ(target->PixelHeight(), 100);
    const QImage bitmap = Await(InkUtils::RenderTargetToWriteableBitmapAsync(*target));
    EXPECT_EQ(bitmap.size(), QSize(200, 100));
    EXPECT_EQ(bitmap.pixelColor(10, 10), QColor(Qt::white));
    const auto empty = InkUtils::ConvertInkCanvasToRenderTarget({}, 0, 0, 96);
    EXPECT_TRUE(Await(InkUtils::RenderTargetToWriteableBitmapAsync(*empty)).isNull());
}

TEST(MoveUtils, AdjustForRotationTurnsScreenDragsIntoPageUnits) {
    Global::PageScale = 2.0f;
    Global::RotatedPageScale = 0.5f;
    struct Case {
        int rotation;
        QPointF expected;
    };
    // Upright pages divide by PageScale: 10 / 2 = 5 and 20 / 2 = 10. At a quarter turn the axes
    // swap and RotatedPageScale divides: at 90 degrees x is 20 / 0.5 = 40 and y is -10 / 0.5 =
    // -20. An angle that is no quarter turn gives no movement.
    const Case cases[] = {{0, {5, 10}}, {90, {40, -20}}, {180, {-5, -10}}, {270, {-40, 20}}, {45, {0, 0}}};
    for (const Case& c : cases) {
        Global::PageRotation = c.rotation;
        EXPECT_EQ(MoveUtils::AdjustForRotation(10, 20), c.expected) << c.rotation;
    }
    Global::ResetForTesting();
}

} // namespace
} // namespace mq
