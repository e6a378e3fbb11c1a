/*
 * Exercises the ruler and protractor stencils in two settings. With a bare fake host, BeginStroke
 * is asked for a guide at chosen points, and the guide's Constrain is checked against the expected
 * edge or rim. In a page view, real mouse, touch, wheel and pen events are sent and the resulting
 * transform, the log of pressed elements and the painted pixels are examined. Positions are in
 * page units and At turns them into viewport positions, so the view has to be zoomed, turned and
 * centred before At is called. The host has to outlive its stencil, which takes itself off the
 * host when destroyed.
 */
#include "platform/ui/InkPresenterProtractor.h"
#include "platform/ui/InkPresenterRuler.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QGraphicsScene>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QTabletEvent>
#include <QTest>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace mq::platform {
namespace {

using testing::PageViewTest;

// The literal positions in the cases below count on this being (960, 540).
constexpr QPointF PageCenter(PageView::PageWidth / 2, PageView::PageHeight / 2);

// What an ink presenter offers its stencils, and no more.
class FakeHost : public InkStencilHost {
public:
    FakeHost() {
        layer->SetWidth(PageView::PageWidth);
        layer->SetHeight(PageView::PageHeight);
    }
    // A layer that was put into a page's grid belongs to its parent item, which deletes it. Only a
    // layer without a parent is still the host's to delete.
    ~FakeHost() override {
        if (!layer->parentItem())
            delete layer;
    }
    UIElement* StencilLayer() override { return layer; }
    void AddStencil(IInkStencil* stencil) override { stencils.push_back(stencil); }
    void RemoveStencil(IInkStencil* stencil) override { std::erase(stencils, stencil); }

    Canvas* layer = new Canvas;
    std::vector<IInkStencil*> stencils;
};

enum class Kind { Ruler, Protractor };

// The caller owns the result although it is also a child of the host's layer, so it has to be
// destroyed before the host.
std::unique_ptr<InkStencilBase> Make(Kind kind, InkStencilHost& host) {
    if (kind == Kind::Ruler)
        return std::make_unique<InkPresenterRuler>(host);
    return std::make_unique<InkPresenterProtractor>(host);
}

// Qt applies the later call first: a point is turned about the local origin, then moved. The
// origin thus lands on the given point whatever the angle. Placed({960, 540}, 90) takes (0, -50)
// to (1010, 540).
QTransform Placed(QPointF at, double degrees) {
    QTransform t;
    t.translate(at.x(), at.y());
    t.rotate(degrees);
    return t;
}

// Clockwise on screen, as the platform counts turns.
double AngleOf(const QTransform& t) {
    // For a turn, m11 is the cosine and m12 the sine. The result lies between -180 and 180
    // degrees, so larger turns wrap round.
    return qRadiansToDegrees(std::atan2(t.m12(), t.m11()));
}

// The stencil's middle in its own coordinates: the protractor's centre, the
// middle of the ruler's band, which extends from its top-left end.
QPointF LocalMiddle(const InkStencilBase& stencil) {
    if (const auto* ruler = qobject_cast<const InkPresenterRuler*>(&stencil))
        return {ruler->Length() / 2, ruler->Width() / 2};
    return {0, 0};
}

QPointF Middle(const InkStencilBase& stencil) {
    return stencil.Transform().map(LocalMiddle(stencil));
}

// Placed so that its middle lies at the point.
QTransform Around(const InkStencilBase& stencil, QPointF middle, double degrees) {
    // The left factor of a Qt product applies first: the middle is brought to the origin, and only
    // then turned and moved. Turning first would swing the middle away from the wanted point.
    const QPointF local = LocalMiddle(stencil);
    return QTransform::fromTranslate(-local.x(), -local.y()) * Placed(middle, degrees);
}

// Zero when the two vectors are parallel. If b has length 1, the result is the signed distance of
// a from the line through the origin along b.
double Cross(QPointF a, QPointF b) {
    return a.x() * b.y() - a.y() * b.x();
}

// Includes points far from the stencils and the page centre itself, where a centred protractor has
// no direction to go by.
const QList<QPointF> ProbePoints = {{0, 0}, {1500, 900}, {960, 540}, {-300, 2000}, {961, 100}};

TEST(InkStencil, JoinsItsHostsLayerUntilItIsDestroyed) {
    for (Kind kind : {Kind::Ruler, Kind::Protractor}) {
        FakeHost host;
        // Declared after the host so that it is destroyed first if an assertion ends the test
        // early. Construction alone must register and parent it, and destruction must undo both.
        auto stencil = Make(kind, host);
        EXPECT_EQ(stencil->ParentElement(), host.layer);
        EXPECT_EQ(host.stencils, std::vector<IInkStencil*>{stencil.get()});
        // Until it is placed, its middle lies on the page's centre.
        EXPECT_EQ(Middle(*stencil), PageCenter);
        EXPECT_EQ(AngleOf(stencil->Transform()), 0);
        EXPECT_TRUE(stencil->IsStencilVisible());
        stencil.reset();
        EXPECT_TRUE(host.stencils.empty());
        EXPECT_TRUE(host.layer->Children().isEmpty());
    }
}

struct RulerGuideCase {
    const char* name;
    // Where the band's middle lies and how it is turned; the points are the page's.
    QTransform placement;
    // Where the stroke begins. This alone decides whether there is a guide.
    QPointF start;
    bool guided;
    // Any point on the expected line. Most cases give x = 0, far from the ruler, because only the
    // line matters.
    QPointF linePoint;
    // Need not have length 1, since the test normalises it. It stays unused when no guide is
    // expected.
    QPointF lineDirection;
};

class RulerGuides : public ::testing::TestWithParam<RulerGuideCase> {};

TEST_P(RulerGuides, FollowTheNearLongEdgeFromStartsJustOutsideIt) {
    const RulerGuideCase& c = GetParam();
    FakeHost host;
    InkPresenterRuler ruler(host);
    // The placement puts the band's middle where the case's transform puts its origin.
    ruler.SetTransform(Around(ruler, c.placement.map(QPointF(0, 0)), AngleOf(c.placement)));
    const std::unique_ptr<InkStencilGuide> guide = ruler.BeginStroke(c.start);
    ASSERT_EQ(guide != nullptr, c.guided);
    if (!guide)
        return;
    const QPointF direction = c.lineDirection / std::hypot(c.lineDirection.x(), c.lineDirection.y());
    // The closeness limit applies to the start alone. Once there is a guide it must project any
    // point, however far off, onto the edge's endless line.
    for (QPointF p : ProbePoints + QList<QPointF>{c.start}) {
        const QPointF onLine = guide->Constrain(p);
        SCOPED_TRACE(::testing::Message() << p.x() << "," << p.y());
        // On the edge's line, at the foot of the perpendicular from the point.
        EXPECT_NEAR(Cross(onLine - c.linePoint, direction), 0, 1e-9);
        EXPECT_NEAR(QPointF::dotProduct(p - onLine, direction), 0, 1e-9);
    }
}

// With its middle at y = 540 and a width of 100, the ruler placed like this has its long edges at
// y = 490 and y = 590.
const QTransform Centered = Placed(PageCenter, 0);
const QTransform Turned30AndMoved = Placed({400, 300}, 30);

INSTANTIATE_TEST_SUITE_P(
    InkPresenterRuler, RulerGuides,
    ::testing::Values(RulerGuideCase{"JustAboveTheTopEdge", Centered, {900, 480}, true, {0, 490}, {1, 0}},
                      RulerGuideCase{"JustBelowTheBottomEdge", Centered, {1200, 605}, true, {0, 590}, {1, 0}},
                      RulerGuideCase{"TwentyUnitsAway", Centered, {700, 470}, true, {0, 490}, {1, 0}},
                      RulerGuideCase{"OnTheEdge", Centered, {700, 590}, true, {0, 590}, {1, 0}},
                      RulerGuideCase{"AroundTheCorner", Centered, {1470, 480}, true, {0, 490}, {1, 0}},
                      RulerGuideCase{"JustBeyondTwentyUnits", Centered, {700, 469.5}, false, {}, {}},
                      RulerGuideCase{"PastTheEnd", Centered, {1490, 480}, false, {}, {}},
                      RulerGuideCase{"InsideTheBody", Centered, {960, 520}, false, {}, {}},
                      RulerGuideCase{"FarAway", Centered, {100, 100}, false, {}, {}},
                      RulerGuideCase{"TurnedAQuarter", Placed(PageCenter, 90), {1020, 700}, true, {1010, 0}, {0, 1}},
                      RulerGuideCase{"InsideATurnedRuler", Placed(PageCenter, 90), {960, 480}, false, {}, {}},
                      RulerGuideCase{"TurnedAndMoved",
                                     Turned30AndMoved,
                                     Turned30AndMoved.map(QPointF(100, -60)),
                                     true,
                                     Turned30AndMoved.map(QPointF(0, -50)),
                                     {std::cos(qDegreesToRadians(30.0)), std::sin(qDegreesToRadians(30.0))}}),
    [](const ::testing::TestParamInfo<RulerGuideCase>& info) { return std::string(info.param.name); });

struct ProtractorGuideCase {
    const char* name;
    QTransform placement;
    QPointF start;
    bool guided;
    // Left empty where no guide is expected, as the test returns before using it.
    QPointF center;
};

class ProtractorGuides : public ::testing::TestWithParam<ProtractorGuideCase> {};

TEST_P(ProtractorGuides, FollowTheRimFromStartsJustOutsideIt) {
    const ProtractorGuideCase& c = GetParam();
    FakeHost host;
    InkPresenterProtractor protractor(host);
    protractor.SetTransform(c.placement);
    const std::unique_ptr<InkStencilGuide> guide = protractor.BeginStroke(c.start);
    ASSERT_EQ(guide != nullptr, c.guided);
    if (!guide)
        return;
    for (QPointF p : ProbePoints + QList<QPointF>{c.start}) {
        // The centre lies on no ray, so the direction checks would say nothing here. It is checked
        // by itself after the loop.
        if (p == c.center)
            continue;
        const QPointF onRim = guide->Constrain(p);
        SCOPED_TRACE(::testing::Message() << p.x() << "," << p.y());
        // The protractor's radius is 200 page units, and a constrained point must lie on the rim
        // however far away the input was.
        EXPECT_NEAR(QLineF(c.center, onRim).length(), 200, 1e-9);
        // Along the point's own ray from the centre.
        EXPECT_NEAR(Cross(onRim - c.center, p - c.center), 0, 1e-6);
        // A zero cross product would also accept the opposite point of the rim; the positive dot
        // product rules that out.
        EXPECT_GT(QPointF::dotProduct(onRim - c.center, p - c.center), 0);
    }
    // For the centre the guide must fall back on the direction in which the stroke began. The dot
    // product being positive also shows that the result is not the centre itself.
    const QPointF fromCenter = guide->Constrain(c.center) - c.center;
    EXPECT_NEAR(Cross(fromCenter, c.start - c.center), 0, 1e-6);
    EXPECT_GT(QPointF::dotProduct(fromCenter, c.start - c.center), 0);
}

// The rim is 200 from the centre, so (1165, 540) is 5 outside it, (960, 320) exactly 20 and still
// guided, and (960, 319.5) half a unit too far. In the last case the start is (150, 150) from the
// centre, about 212 away and so 12 outside; the turn makes no difference to a circle.
INSTANTIATE_TEST_SUITE_P(
    InkPresenterProtractor, ProtractorGuides,
    ::testing::Values(ProtractorGuideCase{"JustOutsideTheRim", Centered, {1165, 540}, true, PageCenter},
                      ProtractorGuideCase{"TwentyUnitsAway", Centered, {960, 320}, true, PageCenter},
                      ProtractorGuideCase{"OnTheRim", Centered, {760, 540}, true, PageCenter},
                      ProtractorGuideCase{"JustBeyondTwentyUnits", Centered, {960, 319.5}, false, {}},
                      ProtractorGuideCase{"InsideTheDisc", Centered, {1100, 540}, false, {}},
                      ProtractorGuideCase{"AtTheCentre", Centered, PageCenter, false, {}},
                      ProtractorGuideCase{"FarAway", Centered, {100, 100}, false, {}},
                      ProtractorGuideCase{"MovedAndTurned", Placed({300, 400}, 45), {450, 550}, true, {300, 400}}),
    [](const ::testing::TestParamInfo<ProtractorGuideCase>& info) { return std::string(info.param.name); });

// A stencil in its host's layer over an element that stands for the ink
// canvas beneath, on a page shown unzoomed and centred.
class StencilView : public PageViewTest {
protected:
    // The order matters: the base sets up the page first, then the blue element goes in, and the
    // layer is appended last so that stencils lie above it. That blue is what the pixel checks
    // look for.
    void SetUp() override {
        PageViewTest::SetUp();
        beneath = Add<UIElement>("beneath", {0, 0, PageView::PageWidth, PageView::PageHeight});
        beneath->SetBackground(SolidColorBrush{QColor(0, 0, 255), 1});
        Grid().Append(host.layer);
        QObject::connect(beneath, &UIElement::PointerPressed, [this](PointerRoutedEventArgs&) { log << "beneath"; });
        QObject::connect(beneath, &UIElement::PointerWheelChanged,
                         [this](PointerRoutedEventArgs&) { log << "beneath wheel"; });
        Centre();
    }
    // Drops the stencil while the host and the page it is drawn in still exist.
    void TearDown() override { stencil.reset(); }

    // Called by each test, since the kind is often a parameter. The new stencil has no placement
    // yet, so its middle is on the page centre.
    void Create(Kind kind) {
        stencil = Make(kind, host);
        QObject::connect(stencil.get(), &UIElement::PointerPressed,
                         [this](PointerRoutedEventArgs&) { log << "stencil"; });
    }
    // Has to be repeated after a change of zoom or rotation, so that the positions the tests press
    // stay inside the viewport.
    void Centre() { view->centerOn(Grid().mapToScene(PageCenter)); }

    static QPointingDevice* TouchScreen() {
        // Created on first use and then shared by the tests, so that not every test adds another
        // device.
        static QPointingDevice* device = QTest::createTouchDevice();
        return device;
    }
    void Pen(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        static const QPointingDevice pen(QStringLiteral("pen"), 73, QInputDevice::DeviceType::Stylus,
                                         QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 3);
        // The left button is named as the cause in each event, while buttons tells what is still
        // held down, which is none on release.
        QTabletEvent event(type, &pen, at, Viewport()->mapToGlobal(QPointF(at)), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                           Qt::LeftButton, buttons);
        QCoreApplication::sendEvent(Viewport(), &event);
    }
    // In Qt's units a delta of 120 is one notch of an ordinary wheel, and its sign gives the
    // direction.
    void Wheel(QPoint at, int delta) {
        QWheelEvent wheel(at, Viewport()->mapToGlobal(QPointF(at)), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Viewport(), &wheel);
    }
    void MouseDrag(QPoint from, QPoint by) {
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
        // Moves in two steps, so the stencil has to add up increments. A drag by (30, 20) comes as
        // (10, 6) and then (20, 14).
        QTest::mouseMove(Viewport(), from + QPoint(by.x() / 3, by.y() / 3));
        QTest::mouseMove(Viewport(), from + by);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, from + by);
    }
    // The page as painted, 1:1 in page units.
    QImage Render() {
        QImage image(int(PageView::PageWidth), int(PageView::PageHeight), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Renders the scene, not the view, so zoom, rotation and scrolling do not affect the image
        // and a pixel can be looked up by its page position.
        view->scene()->render(&painter, QRectF(image.rect()), Grid().mapRectToScene(QRectF(image.rect())));
        return image;
    }

    // Declared before the stencil, because members are destroyed in reverse order and the stencil
    // still needs its host then.
    FakeHost host;
    UIElement* beneath = nullptr;
    std::unique_ptr<InkStencilBase> stencil;
    // Names of the elements that received a press or a wheel turn, in order. Comparing the whole
    // list also shows that nothing else received one.
    QStringList log;
};

std::string KindName(Kind kind) {
    return kind == Kind::Ruler ? "Ruler" : "Protractor";
}

struct DragCase {
    Kind kind;
    double zoom;
    int quarterTurns;
    // The expected move for a drag of (30, 20) in the viewport. At zoom 2 it halves to (15, 10).
    // With a quarter turn as well, page x runs down the view and page y to the left, so it becomes
    // (10, -15).
    QPointF pageDelta;
};

class StencilDrag : public StencilView, public ::testing::WithParamInterface<DragCase> {};

TEST_P(StencilDrag, MouseDragOnTheBodyMovesItByThePageDelta) {
    const DragCase& c = GetParam();
    view->SetZoom(c.zoom);
    view->SetRotationQuarterTurns(c.quarterTurns);
    Centre();
    Create(c.kind);
    // Turned by 20 degrees so that a move along the stencil's own axes, not the page's, would give
    // a different result.
    stencil->SetTransform(Around(*stencil, PageCenter, 20));
    // Pressed away from the middle: the stencil must move by the drag, not jump to the pointer.
    MouseDrag(At(PageCenter + QPointF(30, 10)), {30, 20});
    EXPECT_EQ(log, QStringList{"stencil"});
    const QPointF moved = Middle(*stencil) - PageCenter;
    EXPECT_NEAR(moved.x(), c.pageDelta.x(), 1e-9);
    EXPECT_NEAR(moved.y(), c.pageDelta.y(), 1e-9);
    EXPECT_NEAR(AngleOf(stencil->Transform()), 20, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(InkStencil, StencilDrag,
                         ::testing::Values(DragCase{Kind::Ruler, 1, 0, {30, 20}}, DragCase{Kind::Ruler, 2, 0, {15, 10}},
                                           DragCase{Kind::Ruler, 2, 1, {10, -15}},
                                           DragCase{Kind::Protractor, 1, 0, {30, 20}},
                                           DragCase{Kind::Protractor, 2, 1, {10, -15}}),
                         [](const ::testing::TestParamInfo<DragCase>& info) {
                             return KindName(info.param.kind) + "Zoom" + std::to_string(int(info.param.zoom)) +
                                    "Turns" + std::to_string(info.param.quarterTurns);
                         });

class StencilInput : public StencilView, public ::testing::WithParamInterface<Kind> {};

TEST_P(StencilInput, AWheelNotchOverItTurnsItAndOneElsewhereDoesNot) {
    Create(GetParam());
    const QPointF pointer = PageCenter + QPointF(120, 30);
    // The ruler turns about the pointer; the protractor about its centre, keeping its scale in place.
    const QPointF fixedPoint = GetParam() == Kind::Ruler ? pointer : PageCenter;
    // The same spot in the stencil's own coordinates. If the turn is about the fixed point, the
    // new transform still maps it there.
    const QPointF fixedLocal = stencil->Transform().inverted().map(fixedPoint);

    Wheel(At(pointer), 120);
    EXPECT_NEAR(AngleOf(stencil->Transform()), -InkStencilBase::WheelTurnDegrees, 1e-9);
    // Half a unit is allowed because the pointer position was rounded to whole pixels.
    EXPECT_LT(QLineF(stencil->Transform().map(fixedLocal), fixedPoint).length(), 0.5);
    // Two notches the other way: from -WheelTurnDegrees the angle goes up by twice that and ends
    // at +WheelTurnDegrees.
    Wheel(At(pointer), -240);
    EXPECT_NEAR(AngleOf(stencil->Transform()), InkStencilBase::WheelTurnDegrees, 1e-9);

    const QTransform before = stencil->Transform();
    Wheel(At({100, 100}), 120);
    EXPECT_EQ(stencil->Transform(), before);
    // Of the three wheel events just the last may arrive beneath, so the stencil must have kept
    // the first two to itself.
    EXPECT_EQ(log, QStringList{"beneath wheel"});
}

TEST_P(StencilInput, TwoFingersTurnItAboutThemAndOneDragsIt) {
    Create(GetParam());
    // Off the stencil's centre, so the turn must be about the fingers.
    const QPointF pivot = PageCenter + QPointF(100, 0);
    const QPoint between = At(pivot);
    // QTest sends the event when the temporary dies at the end of the statement, so chaining both
    // fingers puts them into one event.
    QTest::touchEvent(Viewport(), TouchScreen())
        .press(0, between - QPoint(40, 0), Viewport())
        .press(1, between + QPoint(40, 0), Viewport());
    // The line from finger 0 to finger 1 goes from pointing right to pointing down, a clockwise
    // quarter turn. Its length and midpoint stay the same, so nothing but the turn can move the
    // stencil.
    QTest::touchEvent(Viewport(), TouchScreen())
        .move(0, between - QPoint(0, 40), Viewport())
        .move(1, between + QPoint(0, 40), Viewport());
    QTest::touchEvent(Viewport(), TouchScreen())
        .release(0, between - QPoint(0, 40), Viewport())
        .release(1, between + QPoint(0, 40), Viewport());
    EXPECT_NEAR(AngleOf(stencil->Transform()), 90, 1e-3);
    // The middle began 100 to the left of the fingers. A quarter turn clockwise takes (-100, 0) to
    // (0, -100).
    EXPECT_LT(QLineF(Middle(*stencil), pivot + QPointF(0, -100)).length(), 0.5);

    // Both fingers were released, so this press begins a new gesture with one. The point between
    // them is still on the body after the turn, and the drag takes the middle from (0, -100) to
    // (-25, -85).
    QTest::touchEvent(Viewport(), TouchScreen()).press(0, between, Viewport());
    QTest::touchEvent(Viewport(), TouchScreen()).move(0, between + QPoint(-25, 15), Viewport());
    QTest::touchEvent(Viewport(), TouchScreen()).release(0, between + QPoint(-25, 15), Viewport());
    EXPECT_LT(QLineF(Middle(*stencil), pivot + QPointF(-25, -85)).length(), 0.5);
    EXPECT_NEAR(AngleOf(stencil->Transform()), 90, 1e-3);
}

TEST_P(StencilInput, ThePenPassesThroughToTheInkBeneath) {
    Create(GetParam());
    const QTransform placed = stencil->Transform();
    const QPoint on = At(PageCenter + QPointF(20, 10));
    Pen(QEvent::TabletPress, on, Qt::LeftButton);
    Pen(QEvent::TabletMove, on + QPoint(40, 20), Qt::LeftButton);
    Pen(QEvent::TabletRelease, on + QPoint(40, 20), Qt::NoButton);
    // A single entry: the press went to the element beneath and the stencil saw none.
    EXPECT_EQ(log, QStringList{"beneath"});
    EXPECT_EQ(stencil->Transform(), placed);
}

TEST_P(StencilInput, WhenHiddenItIsNotDrawnTakesNoInputAndGuidesNothing) {
    Create(GetParam());
    const QTransform placed = stencil->Transform();
    // The ruler's point is 10 above its top edge at 490, the protractor's 5 outside its rim at x =
    // 1160.
    const QPointF nearEdge = GetParam() == Kind::Ruler ? QPointF(960, 480) : QPointF(1165, 540);
    // Checked while still visible, so that the null result afterwards can be put down to the
    // hiding.
    ASSERT_NE(stencil->BeginStroke(nearEdge), nullptr);

    stencil->SetIsVisible(false);
    EXPECT_FALSE(stencil->IsStencilVisible());
    EXPECT_EQ(stencil->BeginStroke(nearEdge), nullptr);
    MouseDrag(At(PageCenter), {30, 20});
    Wheel(At(PageCenter), 120);
    EXPECT_EQ(log, (QStringList{"beneath", "beneath wheel"}));
    EXPECT_EQ(stencil->Transform(), placed);
    // This point lies within both bodies, so plain blue means that neither was drawn.
    EXPECT_EQ(Render().pixelColor(PageCenter.toPoint() + QPoint(0, 30)), QColor(0, 0, 255));
}

INSTANTIATE_TEST_SUITE_P(InkStencil, StencilInput, ::testing::Values(Kind::Ruler, Kind::Protractor),
                         [](const ::testing::TestParamInfo<Kind>& info) { return KindName(info.param); });

struct HitCase {
    const char* name;
    Kind kind;
    double degrees;
    // The page position that is clicked, not one relative to the stencil.
    QPointF page;
    bool hit;
};

class StencilHits : public StencilView, public ::testing::WithParamInterface<HitCase> {};

TEST_P(StencilHits, OnlyTheBodyTakesThePointer) {
    const HitCase& c = GetParam();
    Create(c.kind);
    // Placed by its middle, so a turned ruler stays centred on the page and does not swing about
    // its end.
    stencil->SetTransform(Around(*stencil, PageCenter, c.degrees));
    const QPoint at = At(c.page);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(log, QStringList{c.hit ? "stencil" : "beneath"});
}

// The turned band is hit at (346, 200) from the centre, about 400 units out at 30 degrees, while
// the point that hits the unturned band misses it. For the protractor, (140, 140) is 198 from the
// centre and inside the radius of 200; (180, 180) is about 255 away, though still within the
// bounding box.
INSTANTIATE_TEST_SUITE_P(InkStencil, StencilHits,
                         ::testing::Values(HitCase{"RulerBand", Kind::Ruler, 0, {1360, 580}, true},
                                           HitCase{"BelowTheRuler", Kind::Ruler, 0, {960, 595}, false},
                                           HitCase{"TurnedRulerBand", Kind::Ruler, 30, {960 + 346, 540 + 200}, true},
                                           HitCase{"BesideATurnedRuler", Kind::Ruler, 30, {1360, 580}, false},
                                           HitCase{"ProtractorDisc", Kind::Protractor, 0, {1100, 680}, true},
                                           HitCase{"ProtractorBoxCorner", Kind::Protractor, 0, {1140, 720}, false}),
                         [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

// The darkest and the lightest grey around a page point.
std::pair<int, int> GreyRange(const QImage& image, QPointF page) {
    // Starts from the opposite extremes so that the first pixel read sets both values.
    int darkest = 255;
    int lightest = 0;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            // Looks at a 3 by 3 block because a thin mark may fall on the pixel beside the rounded
            // position. The point has to be at least one pixel inside the image.
            const int grey = qGray(image.pixel(page.toPoint() + QPoint(dx, dy)));
            darkest = std::min(darkest, grey);
            lightest = std::max(lightest, grey);
        }
    }
    return {darkest, lightest};
}

// Translucent: the blue beneath shows through the light body.
void ExpectTranslucentBody(const QImage& image, QPointF page) {
    const QColor body = image.pixelColor(page.toPoint());
    // The element beneath has no red at all, so red here must come from the body, and the surplus
    // of blue must come from what shines through.
    EXPECT_GT(body.red(), 100);
    EXPECT_GT(body.blue(), body.red() + 40);
}

TEST_F(StencilView, TheRulerDrawsCentimetreMarksOnATranslucentBand) {
    Create(Kind::Ruler);
    auto& ruler = static_cast<InkPresenterRuler&>(*stencil);
    ruler.SetTransform(Around(ruler, {900, 500}, 0));
    const QImage image = Render();
    // Inward from the marked edge, deeper than the millimetre marks reach and within the centimetre ones.
    const QPointF inward(0, 12);
    for (int cm : {1, 5, 10, 20}) {
        SCOPED_TRACE(cm);
        EXPECT_LT(GreyRange(image, ruler.MarkPosition(cm) + inward).first, 110);
        // A quarter of a centimetre on lies between two millimetre marks, so the block must show
        // the light body alone. The gap between 110 and 140 keeps the two results well apart.
        EXPECT_GT(GreyRange(image, ruler.MarkPosition(cm + 0.25) + inward).first, 140);
    }
    ExpectTranslucentBody(image, QPointF(900, 530));
}

struct CornerCase {
    const char* name;
    double radians;
};

class RulerAtTheCorner : public StencilView, public ::testing::WithParamInterface<CornerCase> {};

// Placed at the page's top-left corner, as the pen tool shows it, the ruler
// extends from there onto the page, and is used there like anywhere else.
TEST_P(RulerAtTheCorner, ItLiesOnThePageAndGuidesAndMovesFromThere) {
    Create(Kind::Ruler);
    auto& ruler = static_cast<InkPresenterRuler&>(*stencil);
    // A turn without a move, so the ruler's own origin stays on the page's corner at (0, 0).
    QTransform placement;
    placement.rotateRadians(GetParam().radians);
    ruler.SetTransform(placement);
    const QPointF along(std::cos(GetParam().radians), std::sin(GetParam().radians));
    // At right angles to the marked edge, pointing away from the band. Unturned it is (0, -1), so
    // the start below is (300, -10). That is above the page, which does not matter because
    // BeginStroke is called directly.
    const QPointF outward(along.y(), -along.x());

    // What the ruler paints over the blue beneath, on the page: all but at
    // most the sliver of its lower near corner that a turn takes past the
    // page's left edge.
    const QImage image = Render();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += image.pixel(x, y) != qRgb(0, 0, 255);
    const double area = ruler.Length() * ruler.Width();
    // The part with x below 0 is a right triangle with legs Width and Width * tan(angle). For a
    // width of 100 and 25 degrees that is about 2332 square units; unturned it is 0.
    const double sliver = 0.5 * ruler.Width() * ruler.Width() * std::abs(std::tan(GetParam().radians));
    EXPECT_GE(painted, 0.99 * (area - sliver));
    // Its smoothed outline may tint a pixel either side.
    EXPECT_LE(painted, area + 4 * (ruler.Length() + ruler.Width()));
    const QRectF page(0, 0, PageView::PageWidth, PageView::PageHeight);
    EXPECT_TRUE(page.contains(ruler.MarkPosition(0)));
    EXPECT_TRUE(page.contains(ruler.MarkPosition(25)));

    // A stroke started just outside the marked edge runs along it, on the
    // line from the corner.
    const QPointF start = along * 300 + outward * 10;
    const std::unique_ptr<InkStencilGuide> guide = ruler.BeginStroke(start);
    ASSERT_NE(guide, nullptr);
    for (QPointF p : ProbePoints + QList<QPointF>{start}) {
        const QPointF onEdge = guide->Constrain(p);
        SCOPED_TRACE(::testing::Message() << p.x() << "," << p.y());
        // The edge's line passes through the page's origin, so the point can be used as it is,
        // without subtracting a point of the line.
        EXPECT_NEAR(Cross(onEdge, along), 0, 1e-9);
        EXPECT_NEAR(QPointF::dotProduct(p - onEdge, along), 0, 1e-9);
    }
    EXPECT_EQ(ruler.BeginStroke(along * 300 - outward * 10), nullptr) << "on the band itself";

    // Dragged by the middle of its band, it moves by the drag.
    const QPointF middle = Middle(ruler);
    ASSERT_TRUE(page.contains(middle));
    // The ruler's middle is away from the page centre, so the view is moved there first; At then
    // gives a position inside the viewport.
    view->centerOn(Grid().mapToScene(middle));
    MouseDrag(At(middle), {30, 20});
    EXPECT_EQ(log, QStringList{"stencil"});
    EXPECT_LT(QLineF(Middle(ruler), middle + QPointF(30, 20)).length(), 1e-9);
    EXPECT_NEAR(AngleOf(ruler.Transform()), qRadiansToDegrees(GetParam().radians), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(InkPresenterRuler, RulerAtTheCorner,
                         ::testing::Values(CornerCase{"Unturned", 0},
                                           // The pen tool's turn, a single-precision 25 degrees.
                                           CornerCase{"TurnedAsThePenToolShowsIt",
                                                      static_cast<double>(0.43633198738098145f)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StencilView, TheProtractorDrawsDegreeMarksOnATranslucentDisc) {
    Create(Kind::Protractor);
    // The cast relies on Create having just made a protractor.
    auto& protractor = static_cast<InkPresenterProtractor&>(*stencil);
    protractor.SetTransform(Placed({700, 500}, 0));
    const QImage image = Render();
    for (int degrees : {0, 10, 90, 250}) {
        SCOPED_TRACE(degrees);
        // Inward from the rim, deeper than the single degree marks reach.
        const auto inward = [&](double at) {
            // The vector from rim to centre is Radius long, so scaling it by 15 / Radius gives a
            // step of 15 units inward at any angle.
            const QPointF rim = protractor.MarkPosition(at);
            return rim + (protractor.Center() - rim) * (15 / protractor.Radius());
        };
        EXPECT_LT(GreyRange(image, inward(degrees)).first, 110);
        // Two degrees on there is only a single degree mark, which ends before this depth. At 185
        // units from the centre that is about 6.5 units aside, so the 3 by 3 block does not touch
        // the longer mark.
        EXPECT_GT(GreyRange(image, inward(degrees + 2)).first, 140);
    }
    ExpectTranslucentBody(image, QPointF(700, 600));
}

} // namespace
} // namespace mq::platform
