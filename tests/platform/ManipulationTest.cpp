/*
 * Checks how contact movements become manipulation deltas, first as plain arithmetic and then
 * through real input events. The table calls DeltaBetween directly with two contact sets. The
 * ManipulationView tests send mouse, pen or touch input to a turned and zoomed page, where
 * handlers on one element record event names in a shared log and keep the deltas and totals. The
 * order of that log is what shows when a manipulation starts, ends or stays a tap.
 */
#include "platform/input/Manipulation.h"

#include "tests/platform/PageViewTestSupport.h"

#include <QGraphicsRectItem>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace mq::platform {
namespace {

using testing::PageViewTest;

struct DeltaCase {
    const char* name;
    QList<QPointF> before;
    QList<QPointF> after;
    ManipulationModes modes;
    QPointF translation;
    float scale;
    // In degrees, positive for clockwise on a screen whose y axis points down.
    float rotation;
};

class ManipulationDeltas : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(ManipulationDeltas, AreTheStepBetweenTwoContactSets) {
    const DeltaCase& c = GetParam();
    const ManipulationDelta d = DeltaBetween(c.before, c.after, c.modes);
    EXPECT_NEAR(d.Translation.x(), c.translation.x(), 1e-9);
    EXPECT_NEAR(d.Translation.y(), c.translation.y(), 1e-9);
    EXPECT_FLOAT_EQ(d.Scale, c.scale);
    EXPECT_NEAR(d.Rotation, c.rotation, 1e-4);
    EXPECT_TRUE(std::isfinite(d.Translation.x()) && std::isfinite(d.Translation.y()));
    // A zero scale would wipe out any size multiplied by it, so even degenerate contacts must give
    // a positive one.
    EXPECT_GT(d.Scale, 0);
}

constexpr auto All = ManipulationModes(ManipulationMode::All);
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Translation is the movement of the contacts' centre, and scale is the ratio of their distances.
// In "SpreadingScales" the centre goes from (50,0) to (100,0) and the distance from 100 to 200,
// giving (50,0) and 2. In "ModesNotAskedForStayNeutral" the centre moves by (-40,110), but only x
// is allowed through. Coinciding fingers have no usable distance or angle, so scale stays 1 and
// rotation 0.
INSTANTIATE_TEST_SUITE_P(
    Manipulation, ManipulationDeltas,
    ::testing::Values(
        DeltaCase{"OneContactTranslates", {{10, 10}}, {{13, 6}}, All, {3, -4}, 1, 0},
        DeltaCase{"SpreadingScales", {{0, 0}, {100, 0}}, {{0, 0}, {200, 0}}, All, {50, 0}, 2, 0},
        DeltaCase{"TurningDownIsClockwise", {{0, 0}, {100, 0}}, {{0, 0}, {0, 100}}, All, {-50, 50}, 1, 90},
        DeltaCase{"TurningUpIsAnticlockwise", {{0, 0}, {100, 0}}, {{0, 0}, {0, -100}}, All, {-50, -50}, 1, -90},
        DeltaCase{"ModesNotAskedForStayNeutral",
                  {{0, 0}, {100, 0}},
                  {{10, 10}, {10, 210}},
                  ManipulationModes(ManipulationMode::TranslateX),
                  {-40, 0},
                  1,
                  0},
        DeltaCase{"FingersOnOneSpotGiveNoScaleOrTurn", {{50, 50}, {50, 50}}, {{0, 50}, {100, 50}}, All, {0, 0}, 1, 0},
        DeltaCase{"FingersMeetingGiveNoZeroScale", {{0, 50}, {100, 50}}, {{50, 50}, {50, 50}}, All, {0, 0}, 1, 0},
        DeltaCase{"NotANumberGivesNothing", {{0, 0}}, {{NaN, 1}}, All, {0, 0}, 1, 0},
        DeltaCase{"ContactCountChangeGivesNothing", {{0, 0}}, {{5, 5}, {9, 9}}, All, {0, 0}, 1, 0}),
    [](const ::testing::TestParamInfo<DeltaCase>& info) { return std::string(info.param.name); });

// An element that takes every manipulation, on a page turned a quarter and zoomed 2x.
class ManipulationView : public PageViewTest {
protected:
    // The quarter turn and 2x zoom make page and screen units differ, so a delta reported in page
    // units would fail the tests. The item spans 200 to 400 on both axes, which puts (300,300) at
    // its centre.
    void SetUp() override {
        PageViewTest::SetUp();
        view->SetRotationQuarterTurns(1);
        view->SetZoom(2);
        view->centerOn(view->DrawingGrid()->mapToScene(QPointF(300, 300)));
        item = Add<UIElement>("item", {200, 200, 200, 200});
        item->SetBackground(Transparent());
        item->SetManipulationMode(ManipulationMode::All);
        QObject::connect(item, &UIElement::ManipulationStarted, [this](ManipulationStartedRoutedEventArgs& e) {
            log << "started";
            startPosition = e.Position;
        });
        QObject::connect(item, &UIElement::ManipulationDelta, [this](ManipulationDeltaRoutedEventArgs& e) {
            log << "delta";
            deltas.push_back(e.Delta);
            EXPECT_FALSE(e.IsInertial);
            if (completeOnDelta)
                e.Complete();
        });
        QObject::connect(item, &UIElement::ManipulationCompleted, [this](ManipulationCompletedRoutedEventArgs& e) {
            log << "completed";
            cumulative = e.Cumulative;
        });
        QObject::connect(item, &UIElement::Tapped, [this](PointerRoutedEventArgs&) { log << "tap"; });
    }

    // Created on first use and then shared, so the tests do not register a new touch device each
    // time.
    static QPointingDevice* TouchScreen() {
        static QPointingDevice* device = QTest::createTouchDevice();
        return device;
    }

    UIElement* item = nullptr;
    QStringList log;
    std::vector<ManipulationDelta> deltas;
    ManipulationDelta cumulative;
    QPointF startPosition;
    bool completeOnDelta = false;
};

// The 2 pixel move stays below the threshold and raises nothing. At 10 pixels the manipulation
// starts, and its first delta is the full (10,0), not the 8 pixels since the last move, so the
// deltas add up to the whole drag.
TEST_F(ManipulationView, MouseDragTranslatesInScreenUnitsOnceItPassesTheThreshold) {
    const QPoint start = At({300, 300});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(Viewport(), start + QPoint(2, 0));
    EXPECT_TRUE(log.isEmpty());
    QTest::mouseMove(Viewport(), start + QPoint(10, 0));
    QTest::mouseMove(Viewport(), start + QPoint(10, 6));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, start + QPoint(10, 6));

    EXPECT_EQ(log, (QStringList{"started", "delta", "delta", "completed"}));
    ASSERT_EQ(deltas.size(), 2u);
    // The first step carries the movement made before the threshold was passed.
    EXPECT_EQ(deltas[0].Translation, QPointF(10, 0));
    EXPECT_EQ(deltas[1].Translation, QPointF(0, 6));
    EXPECT_EQ(cumulative.Translation, QPointF(10, 6));
    // Started reports where the drag began, in the container's (page) coordinates.
    EXPECT_NEAR(startPosition.x(), 300, 0.5);
    // The tolerance absorbs the rounding of the press position to whole pixels.
    EXPECT_NEAR(startPosition.y(), 300, 0.5);
}

// Finger 0 stays put while finger 1 goes from 100 pixels right to 200 right, then to 200 below.
// The first step doubles the distance and moves the centre by 50; the second keeps the distance
// and turns by 90 degrees. Scales multiply and rotations add, so the totals are 2 and 90. Each
// touch sequence is sent when its temporary is destroyed at the end of the statement.
TEST_F(ManipulationView, TwoFingersPinchAndTurn) {
    const QPoint a = At({300, 300});
    const QPoint b = a + QPoint(100, 0);
    QTest::touchEvent(Viewport(), TouchScreen()).press(0, a, Viewport()).press(1, b, Viewport());
    QTest::touchEvent(Viewport(), TouchScreen()).stationary(0).move(1, a + QPoint(200, 0), Viewport());
    QTest::touchEvent(Viewport(), TouchScreen()).stationary(0).move(1, a + QPoint(0, 200), Viewport());
    QTest::touchEvent(Viewport(), TouchScreen()).release(0, a, Viewport()).release(1, a + QPoint(0, 200), Viewport());

    EXPECT_EQ(log, (QStringList{"started", "delta", "delta", "completed"}));
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_FLOAT_EQ(deltas[0].Scale, 2);
    EXPECT_NEAR(deltas[0].Rotation, 0, 1e-4);
    EXPECT_EQ(deltas[0].Translation, QPointF(50, 0));
    EXPECT_FLOAT_EQ(deltas[1].Scale, 1);
    EXPECT_NEAR(deltas[1].Rotation, 90, 1e-4);
    EXPECT_FLOAT_EQ(cumulative.Scale, 2);
    EXPECT_NEAR(cumulative.Rotation, 90, 1e-4);
}

TEST_F(ManipulationView, ASmallWobbleIsStillATapAndNoManipulation) {
    const QPoint start = At({300, 300});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(Viewport(), start + QPoint(2, 1));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, start + QPoint(2, 1));
    EXPECT_EQ(log, QStringList{"tap"});
}

// The press at (230,230) lands on the child, which spans 210 to 260 on the page. No mode was set
// on it, so the item gets the drag, and its TranslateY mode cuts (8,8) down to (0,8).
TEST_F(ManipulationView, AnElementWithoutAModeLeavesTheDragToItsParent) {
    auto* child = Add<UIElement>("child", {10, 10, 50, 50}, item);
    child->SetBackground(Transparent());
    item->SetManipulationMode(ManipulationMode::TranslateY);
    const QPoint start = At({230, 230});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(Viewport(), start + QPoint(8, 8));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, start + QPoint(8, 8));
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0].Translation, QPointF(0, 8));
}

// After Complete, the second move must give no further delta, and the release neither a second
// completed event nor a tap.
TEST_F(ManipulationView, CompleteEndsTheManipulationAtOnce) {
    completeOnDelta = true;
    const QPoint start = At({300, 300});
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(Viewport(), start + QPoint(10, 0));
    QTest::mouseMove(Viewport(), start + QPoint(20, 0));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, start + QPoint(20, 0));
    EXPECT_EQ(log, (QStringList{"started", "delta", "completed"}));
}

// A page-sized plain picture held by an element above the item, as the dried
// ink lies over the placed items: disabled, it lets the drag through to the
// item beneath; the element holding it takes no manipulation then.
class DragThroughAPicture : public ManipulationView, public ::testing::WithParamInterface<testing::Device> {};

// The cover accepts every mode itself, so a drag that reached it would log "cover" and break the
// expected order. The steps (6,0) and (6,4) add up to (12,4), the same for all three devices.
TEST_P(DragThroughAPicture, ReachesTheItemBeneathOnceThePictureIsDisabled) {
    auto* cover = Add<UIElement>("cover", {0, 0, 1920, 1080});
    cover->SetManipulationMode(ManipulationMode::All);
    QObject::connect(cover, &UIElement::ManipulationStarted,
                     [this](ManipulationStartedRoutedEventArgs&) { log << "cover"; });
    auto* picture = new QGraphicsRectItem(0, 0, 1920, 1080, cover);
    picture->setEnabled(false);

    const QPoint start = At({300, 300});
    testing::SendContact(Viewport(), GetParam(), testing::Step::Press, start);
    testing::SendContact(Viewport(), GetParam(), testing::Step::Move, start + QPoint(6, 0));
    testing::SendContact(Viewport(), GetParam(), testing::Step::Move, start + QPoint(12, 4));
    testing::SendContact(Viewport(), GetParam(), testing::Step::Release, start + QPoint(12, 4));

    EXPECT_EQ(log, (QStringList{"started", "delta", "delta", "completed"}));
    EXPECT_EQ(cumulative.Translation, QPointF(12, 4));
}

INSTANTIATE_TEST_SUITE_P(Manipulation, DragThroughAPicture,
                         ::testing::Values(testing::Device::Mouse, testing::Device::Pen, testing::Device::Touch),
                         [](const auto& info) { return testing::DeviceName(info.param); });

} // namespace
} // namespace mq::platform
