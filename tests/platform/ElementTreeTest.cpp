/*
 * Builds small element trees on a page view and sends them mouse, pen and touch input to check who
 * is hit and who hears about it. Hit testing comes first, then the path of an event from the hit
 * element up through its parents, then capture, hover, coordinates, interception and gestures.
 * Most tests share one tree, where handlers append to a log of strings, and the order of that log
 * is the result compared. Signals have to be connected before the input is sent, since events are
 * delivered during the send.
 */
#include "platform/ui/Image.h"
#include "platform/ui/PointerRouter.h"
#include "platform/ui/Shapes.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QGraphicsRectItem>
#include <QTabletEvent>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace mq::platform {
namespace {

using testing::PageViewTest;

// A null element becomes "none", so a miss can be compared as a string like any hit.
QString NameOf(const UIElement* element) {
    return element ? element->objectName() : QStringLiteral("none");
}

// Each case builds a small tree on the grid and says which element a page point hits.
struct HitCase {
    // Becomes the suffix of the test's name, so it has to be unique in its suite and made of
    // letters, digits or underscores.
    const char* name;
    // Runs after the fixture is set up and adds its elements through the fixture it is given.
    std::function<void(PageViewTest&)> build;
    QPointF pagePoint;
    // The object name of the element that should be hit, or "none".
    const char* expected;
};

class HitTesting : public PageViewTest, public ::testing::WithParamInterface<HitCase> {
public:
    using PageViewTest::Add;
};

TEST_P(HitTesting, FindsTheTopmostElementThatTakesInput) {
    // The tree has to exist before the loop below, which connects only to the items already in the
    // scene.
    GetParam().build(*this);
    // Both the routing (a real press) and the direct query agree.
    QString pressed = QStringLiteral("none");
    for (QGraphicsItem* item : view->scene()->items()) {
        // Plain graphics items give null here and are skipped, as they have no pointer signals.
        if (UIElement* element = AsUIElement(item))
            QObject::connect(element, &UIElement::PointerPressed, [&pressed, element](PointerRoutedEventArgs& e) {
                pressed = NameOf(element);
                // Ends the event's way up. Without it a parent would hear the press too and
                // overwrite the name of the element that was hit.
                e.Handled = true;
            });
    }
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(GetParam().pagePoint));
    EXPECT_EQ(pressed, GetParam().expected);
    // The query takes viewport coordinates, so the page point is mapped first.
    EXPECT_EQ(NameOf(view->HitTest(view->PageToViewport(GetParam().pagePoint))), GetParam().expected);
}

// Puts a filled element over 50 to 350 in both directions, beneath whatever the case adds later. A
// point that passes through the upper element then yields "below" rather than "none", which shows
// that the search went on.
void Below(PageViewTest& t) {
    t.Add<UIElement>("below", {50, 50, 300, 300})->SetBackground(SolidColorBrush{Qt::white, 1});
}

INSTANTIATE_TEST_SUITE_P(
    ElementTree, HitTesting,
    ::testing::Values(HitCase{"TransparentBackgroundIsHit",
                              [](PageViewTest& t) {
                                  // Having a brush is what counts for a hit, not whether it can be
                                  // seen. The next case is the same element with no brush, and it
                                  // is missed.
                                  t.Add<UIElement>("a", {100, 100, 100, 100})->SetBackground(t.Transparent());
                              },
                              {150, 150},
                              "a"},
                      HitCase{"NoBackgroundIsNotHit",
                              [](PageViewTest& t) {
                                  t.Add<UIElement>("a", {100, 100, 100, 100});
                              },
                              {150, 150},
                              "none"},
                      HitCase{"CollapsedLetsTheElementBeneathBeHit",
                              [](PageViewTest& t) {
                                  Below(t);
                                  auto* a = t.Add<UIElement>("a", {100, 100, 100, 100});
                                  a->SetBackground(t.Transparent());
                                  // The brush alone would make this element a hit, so only the
                                  // collapse lets the point through.
                                  a->SetVisibility(Visibility::Collapsed);
                              },
                              {150, 150},
                              "below"},
                      HitCase{"NotHitTestVisibleHidesItsChildrenToo",
                              [](PageViewTest& t) {
                                  Below(t);
                                  auto* a = t.Add<Canvas>("a", {100, 100, 100, 100});
                                  a->SetBackground(t.Transparent());
                                  // Applies to the whole subtree: the child fills the same square
                                  // and has a background, yet the point falls through both to
                                  // "below".
                                  a->SetIsHitTestVisible(false);
                                  t.Add<UIElement>("child", {0, 0, 100, 100}, a)->SetBackground(t.Transparent());
                              },
                              {150, 150},
                              "below"},
                      HitCase{"HigherZIndexWinsOverALaterChild",
                              [](PageViewTest& t) {
                                  auto* a = t.Add<UIElement>("a", {100, 100, 100, 100});
                                  a->SetBackground(t.Transparent());
                                  // Both elements fill the same square. Without this line b would
                                  // win as the later child, as the next case shows.
                                  a->SetZIndex(1);
                                  t.Add<UIElement>("b", {100, 100, 100, 100})->SetBackground(t.Transparent());
                              },
                              {150, 150},
                              "a"},
                      HitCase{"EqualZIndexPutsTheLaterChildOnTop",
                              [](PageViewTest& t) {
                                  t.Add<UIElement>("a", {100, 100, 100, 100})->SetBackground(t.Transparent());
                                  // Neither sets a ZIndex, so the order of adding decides.
                                  t.Add<UIElement>("b", {100, 100, 100, 100})->SetBackground(t.Transparent());
                              },
                              {150, 150},
                              "b"},
                      HitCase{"InsertedChildStacksAtItsIndex",
                              [](PageViewTest& t) {
                                  t.Add<UIElement>("a", {100, 100, 100, 100})->SetBackground(t.Transparent());
                                  // Made by hand because it goes in through Insert with an index
                                  // instead of Add.
                                  auto* b = new UIElement;
                                  b->setObjectName("b");
                                  b->SetWidth(300);
                                  b->SetHeight(300);
                                  b->SetBackground(t.Transparent());
                                  // Index 0 places b before a in the child order. It is created
                                  // later but stacks lower, so a stays on top.
                                  t.Grid().Insert(0, b);
                              },
                              {150, 150},
                              "a"},
                      HitCase{"ChildBeforeParent",
                              [](PageViewTest& t) {
                                  auto* parent = t.Add<Canvas>("parent", {100, 100, 200, 200});
                                  parent->SetBackground(t.Transparent());
                                  // Child positions are relative to the parent: this one covers
                                  // 110 to 160 on the page. The point (130, 130) lies in both, and
                                  // the child is asked first.
                                  t.Add<UIElement>("child", {10, 10, 50, 50}, parent)->SetBackground(t.Transparent());
                              },
                              {130, 130},
                              "child"},
                      HitCase{"ParentWithoutBackgroundIsHitOnlyThroughItsChildren",
                              [](PageViewTest& t) {
                                  auto* parent = t.Add<Canvas>("parent", {100, 100, 200, 200});
                                  // The point (250, 250) is inside the parent, which covers 100 to
                                  // 300, but outside the child at 110 to 160. With no background
                                  // the parent itself does not catch it.
                                  t.Add<UIElement>("child", {10, 10, 50, 50}, parent)->SetBackground(t.Transparent());
                              },
                              {250, 250},
                              "none"},
                      HitCase{"PlainGraphicsItemCountsAsItsCanvas",
                              [](PageViewTest& t) {
                                  auto* canvas = t.Add<Canvas>("canvas", {100, 100, 200, 200});
                                  // The rectangle covers 100 to 140 on the page. It is not a
                                  // UIElement, so the hit is reported for the canvas that holds
                                  // it, even though that canvas has no background.
                                  canvas->Append(new QGraphicsRectItem(0, 0, 40, 40));
                              },
                              {120, 120},
                              "canvas"},
                      HitCase{"TurnedElementIsHitWhereItIsDrawn",
                              [](PageViewTest& t) {
                                  auto* bar = t.Add<UIElement>("bar", {100, 100, 200, 20});
                                  bar->SetBackground(t.Transparent());
                                  bar->SetRenderTransformOrigin({0.5, 0.5});
                                  // The bar's centre is (200, 110). Turned about it, the bar
                                  // covers x 190 to 210 and y 10 to 210, so (200, 190) is inside,
                                  // though far below the unturned bar.
                                  bar->SetRenderTransform(CompositeTransform{.Rotation = 90});
                              },
                              {200, 190},
                              "bar"},
                      HitCase{"TurnedElementIsNotHitWhereItWas",
                              [](PageViewTest& t) {
                                  auto* bar = t.Add<UIElement>("bar", {100, 100, 200, 20});
                                  bar->SetBackground(t.Transparent());
                                  bar->SetRenderTransformOrigin({0.5, 0.5});
                                  // The same turn as above. (280, 110) lies in the unturned bar
                                  // but 70 to the right of the turned one's edge.
                                  bar->SetRenderTransform(CompositeTransform{.Rotation = 90});
                              },
                              {280, 110},
                              "none"},
                      HitCase{"FilledEllipseIsNotHitInTheCornerOfItsBounds",
                              [](PageViewTest& t) {
                                  Below(t);
                                  // The ellipse is a circle of radius 50 about (150, 150). The
                                  // point (105, 105) is 45 away on both axes, about 64 in all, so
                                  // it is in the bounds but outside the shape.
                                  t.Add<Ellipse>("ellipse", {100, 100, 100, 100})->SetFill(SolidColorBrush{Qt::red, 1});
                              },
                              {105, 105},
                              "below"},
                      HitCase{"FilledEllipseIsHitInside",
                              [](PageViewTest& t) {
                                  t.Add<Ellipse>("ellipse", {100, 100, 100, 100})->SetFill(SolidColorBrush{Qt::red, 1});
                              },
                              {150, 150},
                              "ellipse"},
                      HitCase{"StrokedEllipseIsHitOnlyOnItsRing",
                              [](PageViewTest& t) {
                                  auto* e = t.Add<Ellipse>("ellipse", {100, 100, 100, 100});
                                  e->SetStroke(SolidColorBrush{Qt::red, 1});
                                  // There is a stroke but no fill, so the ring alone takes input.
                                  // The tested point is the centre, about 50 away from it.
                                  e->SetStrokeThickness(10);
                              },
                              {150, 150},
                              "none"},
                      HitCase{"PolylineIsHitOnItsStroke",
                              [](PageViewTest& t) {
                                  // The element's own size is zero; the points and the stroke make
                                  // up the area that can be hit.
                                  auto* line = t.Add<Polyline>("line", {100, 100, 0, 0});
                                  line->SetStroke(SolidColorBrush{Qt::blue, 1});
                                  line->SetStrokeThickness(6);
                                  // The second leg runs down the page at x = 200. A stroke of 6
                                  // reaches 3 to each side, so (198, 150) is on it.
                                  line->SetPoints(QPolygonF({{0, 0}, {100, 0}, {100, 100}}));
                              },
                              {198, 150},
                              "line"},
                      HitCase{"PolylineWithoutFillIsNotHitInsideItsBend",
                              [](PageViewTest& t) {
                                  auto* line = t.Add<Polyline>("line", {100, 100, 0, 0});
                                  line->SetStroke(SolidColorBrush{Qt::blue, 1});
                                  line->SetStrokeThickness(6);
                                  // (170, 130) is 30 from either leg and lies within the triangle
                                  // they would enclose. Only a fill would make it a hit.
                                  line->SetPoints(QPolygonF({{0, 0}, {100, 0}, {100, 100}}));
                              },
                              {170, 130},
                              "none"},
                      HitCase{"ImageWithASourceIsHit",
                              [](PageViewTest& t) {
                                  auto* image = t.Add<Image>("image", {100, 100, 100, 50});
                                  QImage pixels(4, 2, QImage::Format_ARGB32_Premultiplied);
                                  // Fully transparent pixels still count: the hit depends on the
                                  // image having a source, not on what its pixels show. The 4 x 2
                                  // picture is hit at (190, 140), near the far corner of the 100 x
                                  // 50 element.
                                  pixels.fill(Qt::transparent);
                                  image->SetSource(pixels);
                              },
                              {190, 140},
                              "image"},
                      HitCase{"ImageWithoutASourceIsNotHit",
                              [](PageViewTest& t) {
                                  // The same element and point as above with no source, so there
                                  // is nothing to hit.
                                  t.Add<Image>("image", {100, 100, 100, 50});
                              },
                              {190, 140},
                              "none"}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

// grid > parent > child, all hit; records who hears a press.
class Routing : public PageViewTest {
protected:
    void SetUp() override {
        PageViewTest::SetUp();
        // Gives the grid a background so that it can be hit as well, which the hover test relies
        // on over bare parts of the page.
        Grid().SetBackground(Transparent());
        parent = Add<Canvas>("parent", {100, 100, 300, 300});
        parent->SetBackground(Transparent());
        // Placed inside the parent, so it covers 150 to 250 on the page. The point (180, 180) used
        // throughout is (30, 30) in the child.
        child = Add<UIElement>("child", {50, 50, 100, 100}, parent);
        child->SetBackground(Transparent());
        // A sibling of the parent, well away from it, so no page point lies in both.
        other = Add<UIElement>("other", {500, 100, 100, 100});
        other->SetBackground(Transparent());
    }

    // Logs "what name" each time the signal is raised. It leaves Handled alone, so recording does
    // not stop an event from going on to the parents.
    void Record(UIElement* element, void (UIElement::*signal)(PointerRoutedEventArgs&), const QString& what) {
        QObject::connect(element, signal, [this, element, what](PointerRoutedEventArgs&) {
            log << what + QLatin1Char(' ') + NameOf(element);
        });
    }
    void RecordAll(void (UIElement::*signal)(PointerRoutedEventArgs&), const QString& what) {
        // The casts give the braced list one element type; a loop over mixed Canvas and UIElement
        // pointers would not compile.
        for (UIElement* e : {static_cast<UIElement*>(&Grid()), static_cast<UIElement*>(parent), child, other})
            Record(e, signal, what);
    }
    void SendMouseMove(QPoint pos) {
        // No button is down, so the move is a hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, pos, Viewport()->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // Delivered before the call returns, so the event can live on the stack and the log is
        // complete straight after.
        QCoreApplication::sendEvent(Viewport(), &move);
    }

    Canvas* parent = nullptr;
    UIElement* child = nullptr;
    UIElement* other = nullptr;
    // Shared by all handlers of a test, so it shows the order of events across elements as well as
    // their number.
    QStringList log;
};

struct BubblingCase {
    const char* name;
    // The object name of the element whose handler marks the press as handled.
    const char* handler;
    QStringList expected;
};

class Bubbling : public Routing, public ::testing::WithParamInterface<BubblingCase> {};

TEST_P(Bubbling, GoesUpFromTheHitElementUntilHandled) {
    QStringList sources;
    // Takes the line from the grid down to the child. The sibling is left out, since it is not on
    // the press's way.
    for (UIElement* e : {static_cast<UIElement*>(&Grid()), static_cast<UIElement*>(parent), child}) {
        QObject::connect(e, &UIElement::PointerPressed, [this, e, &sources](PointerRoutedEventArgs& args) {
            // Logged before the handled check, so the element that stops the event is in the log
            // too.
            log << NameOf(e);
            // The original source stays the hit element at each step up, whichever element is
            // handling the event.
            sources << NameOf(args.OriginalSource());
            if (NameOf(e) == GetParam().handler)
                args.Handled = true;
        });
    }
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At({180, 180}));
    EXPECT_EQ(log, GetParam().expected);
    for (const QString& source : sources)
        EXPECT_EQ(source, "child");
}

// The event visits the child, then its parent, then the grid, whose object name is DrawingGrid.
// The element that handles it is the last one in the expected list.
INSTANTIATE_TEST_SUITE_P(ElementTree, Bubbling,
                         ::testing::Values(BubblingCase{"Unhandled", "", {"child", "parent", "DrawingGrid"}},
                                           BubblingCase{"HandledByTheHitElement", "child", {"child"}},
                                           BubblingCase{"HandledOnTheWay", "parent", {"child", "parent"}}),
                         [](const ::testing::TestParamInfo<BubblingCase>& info) {
                             return std::string(info.param.name);
                         });

struct CaptureCase {
    const char* name;
    // The router's policy: whether a press captures the pointer without being asked.
    bool capturesOnPress;
    // Whether the press handler calls CapturePointer itself.
    bool captureInHandler;
    QStringList expected;
};

class Capture : public Routing, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(Capture, DecidesWhoGetsTheMovesAndTheRelease) {
    const CaptureCase& c = GetParam();
    // Set before the press, as the policy decides what that press does.
    view->Router().SetCapturesOnPress(c.capturesOnPress);
    for (UIElement* e : {child, other}) {
        QObject::connect(e, &UIElement::PointerPressed, [&c, e](PointerRoutedEventArgs& args) {
            if (c.captureInHandler) {
                EXPECT_TRUE(e->CapturePointer(args.Pointer));
            }
            args.Handled = true;
        });
        for (auto [signal, what] :
             {std::pair{&UIElement::PointerMoved, "move"}, std::pair{&UIElement::PointerReleased, "release"},
              std::pair{&UIElement::PointerCaptureLost, "lost"}}) {
            // The label is copied into the handler as a QString. The handler runs after the loop
            // has ended, so it must not refer to loop variables.
            QObject::connect(e, signal, [this, e, what = QString(what)](PointerRoutedEventArgs& args) {
                log << what + QLatin1Char(' ') + NameOf(e);
                args.Handled = true;
            });
        }
    }
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At({180, 180}));
    // The pointer leaves the child and is now over the other element. Whoever gets this move and
    // the release shows who holds the pointer.
    QTest::mouseMove(Viewport(), At({550, 150}));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At({550, 150}));
    EXPECT_EQ(log, c.expected);
    // The release ends a capture however it was made, so no case leaves one behind.
    EXPECT_TRUE(child->PointerCaptures().isEmpty());
}

// Without capture the events follow the pointer to the other element. With it they stay with the
// child. A capture that a handler asked for also raises a lost event after the release, while one
// made by the policy ends without it.
INSTANTIATE_TEST_SUITE_P(
    ElementTree, Capture,
    ::testing::Values(CaptureCase{"ByThePressedElementByDefault", true, false, {"move child", "release child"}},
                      CaptureCase{"NoneWithoutThePolicy", false, false, {"move other", "release other"}},
                      CaptureCase{"ByAHandlerThatAsks", false, true, {"move child", "release child", "lost child"}}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

TEST_F(Routing, OnlyAPressedPointerCanBeCaptured) {
    // No button is down yet, so there is no contact to capture and the call is refused.
    EXPECT_FALSE(child->CapturePointer(MousePointerId));
    bool captured = false;
    QObject::connect(child, &UIElement::PointerPressed, [&](PointerRoutedEventArgs& e) {
        captured = child->CapturePointer(e.Pointer);
        // Checked inside the handler, while the contact is still down, because a release would
        // empty the list.
        EXPECT_EQ(child->PointerCaptures(), QList<quint32>{e.Pointer.PointerId});
    });
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At({180, 180}));
    EXPECT_TRUE(captured);
}

TEST_F(Routing, AnotherCaptureTakesThePointerAway) {
    Record(child, &UIElement::PointerCaptureLost, "lost");
    Record(other, &UIElement::PointerReleased, "release");
    QObject::connect(child, &UIElement::PointerPressed, [&](PointerRoutedEventArgs& e) {
        child->CapturePointer(e.Pointer);
        // The second call wins. The child is told at once that it lost the pointer, which is why
        // "lost" comes before "release" in the log.
        other->CapturePointer(e.Pointer);
        e.Handled = true;
    });
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At({180, 180}));
    // The pointer is still over the child, yet the release goes to the other element because that
    // one now holds the capture.
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At({180, 180}));
    EXPECT_EQ(log, (QStringList{"lost child", "release other"}));
}

TEST_F(Routing, HoverEntersAndExitsEachElementOnItsOwn) {
    RecordAll(&UIElement::PointerEntered, "enter");
    RecordAll(&UIElement::PointerExited, "exit");
    // This point is in the parent but to the left of and above the child, which starts at 150.
    SendMouseMove(At({110, 110}));
    // Marks the end of a step, so the log shows which move caused which events.
    log << "|";
    // Going into the child does not leave the parent: only the child is entered and nothing is
    // exited.
    SendMouseMove(At({180, 180}));
    log << "|";
    // Exits run from the inside out, and enters follow them. The grid lies under both points, so
    // it is neither exited nor entered.
    SendMouseMove(At({550, 150}));
    log << "|";
    // The pointer leaves the viewport, so the elements still under it, the other one and the grid,
    // are exited in that order.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Viewport(), &leave);
    EXPECT_EQ(log, (QStringList{"enter DrawingGrid", "enter parent", "|", "enter child", "|", "exit child",
                                "exit parent", "enter other", "|", "exit other", "exit DrawingGrid"}));
}

TEST_F(Routing, APenHoveringInProximityEntersAndLeavesWithIt) {
    Record(other, &UIElement::PointerEntered, "enter");
    Record(other, &UIElement::PointerMoved, "move");
    Record(other, &UIElement::PointerExited, "exit");
    // The events refer to this device, so it has to outlive them.
    const QPointingDevice pen(QStringLiteral("pen"), 71, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 2);
    const QPointF pos = At({550, 150});
    // Pressure 0 and no buttons make this a pen that hovers. Its first move raises both an enter
    // and a move.
    QTabletEvent hover(QEvent::TabletMove, &pen, pos, Viewport()->mapToGlobal(pos), 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::NoButton, Qt::NoButton);
    QCoreApplication::sendEvent(Viewport(), &hover);
    QTabletEvent leave(QEvent::TabletLeaveProximity, &pen, pos, Viewport()->mapToGlobal(pos), 0, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    // Qt sends proximity events to the application and not to a widget, so this one goes to qApp.
    // The element must be exited all the same.
    QCoreApplication::sendEvent(qApp, &leave);
    EXPECT_EQ(log, (QStringList{"enter other", "move other", "exit other"}));
}

TEST_F(Routing, PositionsAreInTheAskingElementsCoordinatesWhenThePageIsTurnedAndZoomed) {
    view->SetRotationQuarterTurns(1);
    view->SetZoom(2);
    // Brings the tree to the middle of the view, since after the turn and the zoom the pressed
    // points could otherwise lie outside it.
    view->centerOn(Grid().mapToScene(QPointF(200, 200)));
    std::vector<QPointF> inChild, inGrid, inView;
    QObject::connect(child, &UIElement::PointerPressed, [&](PointerRoutedEventArgs& e) {
        // The same press is asked for in three systems: the child's, the grid's and, with a null
        // element, the viewport's.
        inChild.push_back(e.GetPosition(child));
        inGrid.push_back(e.GetCurrentPoint(&Grid()).Position);
        inView.push_back(e.GetPosition(nullptr));
        e.Handled = true;
    });
    const QPoint start = At({180, 190});
    // On a page turned clockwise, screen right is page up and screen down is page right.
    for (QPoint step : {QPoint(0, 0), QPoint(4, 0), QPoint(0, 4)}) {
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, start + step);
        // Ends the contact, so that the next step is a new press and not part of this one.
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, start + step);
    }
    // The checks below index up to 2, so the test stops here if a press was missed.
    ASSERT_EQ(inChild.size(), 3u);
    // The child starts at (150, 150) on the page, so page point (180, 190) is (30, 40) in it. The
    // tolerance covers rounding to a whole pixel, which at zoom 2 is worth about a quarter of a
    // unit.
    EXPECT_NEAR(inChild[0].x(), 30, 0.5);
    EXPECT_NEAR(inChild[0].y(), 40, 0.5);
    // Taking differences cancels that rounding, so the steps can be checked almost exactly. At
    // zoom 2, 4 pixels on the screen are 2 units on the page.
    const QPointF right = inChild[1] - inChild[0];
    const QPointF down = inChild[2] - inChild[0];
    EXPECT_NEAR(right.x(), 0, 1e-6);
    EXPECT_NEAR(right.y(), -2, 1e-6);
    EXPECT_NEAR(down.x(), 2, 1e-6);
    EXPECT_NEAR(down.y(), 0, 1e-6);
    for (size_t i = 0; i < 3; ++i) {
        // The child's offset in the grid is the parent's 100 plus its own 50 on both axes,
        // whatever the turn and the zoom.
        EXPECT_NEAR(inGrid[i].x() - inChild[i].x(), 150, 1e-6);
        EXPECT_NEAR(inGrid[i].y() - inChild[i].y(), 150, 1e-6);
    }
    // Viewport positions are not mapped, so the exact pixel of the press comes back.
    EXPECT_EQ(inView[1], QPointF(start + QPoint(4, 0)));
}

TEST_F(Routing, AnInterceptorThatTakesAContactCancelsItInTheTree) {
    struct TakeAfterPress : PointerInputInterceptor {
        bool taking = false;
        // Returning true claims the input, and it is then withheld from the tree. The flag lets
        // the test start this in the middle of a contact.
        bool InterceptPointerInput(const PointerInput&, UIElement*) override { return taking; }
    } interceptor;
    view->AddInputInterceptor(&interceptor);
    Record(child, &UIElement::PointerPressed, "press");
    Record(child, &UIElement::PointerMoved, "move");
    Record(child, &UIElement::PointerCanceled, "cancel");
    Record(child, &UIElement::PointerReleased, "release");
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At({180, 180}));
    // The child has had its press by now. The next input of this contact is claimed, so the child
    // gets a cancel in place of the move and hears nothing of the release.
    interceptor.taking = true;
    QTest::mouseMove(Viewport(), At({185, 180}));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At({185, 180}));
    // The flag is still true, so it is the removal that lets the last press through. It also keeps
    // the view from holding a pointer to a local that is about to go.
    view->RemoveInputInterceptor(&interceptor);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At({180, 180}));
    EXPECT_EQ(log, (QStringList{"press child", "cancel child", "press child"}));
}

// Gestures: each case is a script of input on the child, and what it raises there.
struct GestureCase {
    const char* name;
    // Takes the Routing base because Gestures is declared further down. The point is in viewport
    // pixels, inside the child.
    std::function<void(Routing&, QPoint at)> perform;
    QStringList expected;
};

class Gestures : public Routing, public ::testing::WithParamInterface<GestureCase> {
public:
    static QPointingDevice* TouchScreen() {
        // Created once and shared, so that the separate events of one gesture come from the same
        // device and repeated cases do not add more.
        static QPointingDevice* device = QTest::createTouchDevice();
        return device;
    }
    // Sends one tablet event. The button argument is the one that changed, and buttons are those
    // still down after the change, so a plain release passes NoButton for the second.
    void Pen(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Static for the same reason as the touch device: the press and the release must come from
        // one pen.
        static const QPointingDevice pen(QStringLiteral("pen"), 72, QInputDevice::DeviceType::Stylus,
                                         QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 3);
        QTabletEvent event(type, &pen, at, Viewport()->mapToGlobal(QPointF(at)), 0.5, 0, 0, 0, 0, 0, Qt::NoModifier,
                           button, buttons);
        QCoreApplication::sendEvent(Viewport(), &event);
    }
};

TEST_P(Gestures, AreRecognisedFromTheirContacts) {
    Record(child, &UIElement::Tapped, "tap");
    Record(child, &UIElement::DoubleTapped, "double");
    Record(child, &UIElement::RightTapped, "right");
    QObject::connect(child, &UIElement::Holding, [this](PointerRoutedEventArgs& e) {
        // Indexed by the enum's value, so these words have to stay in the order of the
        // HoldingState values.
        const char* states[] = {"started", "completed", "canceled"};
        log << QStringLiteral("hold ") + states[static_cast<int>(e.HoldingState)];
        e.Handled = true;
    });
    GetParam().perform(*this, At({180, 180}));
    EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ElementTree, Gestures,
    ::testing::Values(
        GestureCase{"MouseClickIsATap",
                    [](Routing& t, QPoint at) { QTest::mouseClick(t.Viewport(), Qt::LeftButton, {}, at); },
                    {"tap child"}},
        GestureCase{"SecondClickIsADoubleTap",
                    [](Routing& t, QPoint at) {
                        QTest::mouseClick(t.Viewport(), Qt::LeftButton, {}, at);
                        // Close to the first click in time and place. The second click raises a
                        // double tap instead of another tap, not in addition to it.
                        QTest::mouseClick(t.Viewport(), Qt::LeftButton, {}, at + QPoint(2, 0));
                    },
                    {"tap child", "double child"}},
        GestureCase{"DragIsNoTap",
                    [](Routing& t, QPoint at) {
                        QTest::mousePress(t.Viewport(), Qt::LeftButton, {}, at);
                        // The pointer goes 20 pixels away while pressed, too far for the contact
                        // to count as a tap.
                        QTest::mouseMove(t.Viewport(), at + QPoint(20, 0));
                        QTest::mouseRelease(t.Viewport(), Qt::LeftButton, {}, at + QPoint(20, 0));
                    },
                    {}},
        GestureCase{"SlowClickIsNoTap",
                    [](Routing& t, QPoint at) {
                        QTest::mousePress(t.Viewport(), Qt::LeftButton, {}, at);
                        // Keeps the button down past the time limit for a tap, with 100 ms to
                        // spare. The event loop keeps running during the wait.
                        QTest::qWait(PointerRouter::TapTime + 100);
                        QTest::mouseRelease(t.Viewport(), Qt::LeftButton, {}, at);
                    },
                    {}},
        GestureCase{"RightClickIsARightTap",
                    [](Routing& t, QPoint at) { QTest::mouseClick(t.Viewport(), Qt::RightButton, {}, at); },
                    {"right child"}},
        GestureCase{"PenTapIsATap",
                    [](Routing& t, QPoint at) {
                        // The object is always a Gestures here, since these cases are used with
                        // that fixture alone, so the cast down is valid.
                        auto& g = static_cast<Gestures&>(t);
                        g.Pen(QEvent::TabletPress, at, Qt::LeftButton, Qt::LeftButton);
                        g.Pen(QEvent::TabletRelease, at, Qt::LeftButton, Qt::NoButton);
                    },
                    {"tap child"}},
        GestureCase{"PenTapWithTheBarrelHeldIsARightTap",
                    [](Routing& t, QPoint at) {
                        auto& g = static_cast<Gestures&>(t);
                        // The pen's barrel button is reported as the right button. The tip goes
                        // down while it is held, which turns the tap into a right tap.
                        g.Pen(QEvent::TabletPress, at, Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
                        // Only the tip is lifted, so the right button is still listed as down.
                        g.Pen(QEvent::TabletRelease, at, Qt::LeftButton, Qt::RightButton);
                    },
                    {"right child"}},
        GestureCase{"FingerTapIsATap",
                    [](Routing& t, QPoint at) {
                        // The sequence sends its event when the temporary is destroyed at the end
                        // of the statement. Press and release therefore need a statement each to
                        // arrive as two events.
                        QTest::touchEvent(t.Viewport(), Gestures::TouchScreen()).press(0, at, t.Viewport());
                        QTest::touchEvent(t.Viewport(), Gestures::TouchScreen()).release(0, at, t.Viewport());
                    },
                    {"tap child"}},
        GestureCase{"FingerHeldStillIsHoldingThenARightTap",
                    [](Routing& t, QPoint at) {
                        QTest::touchEvent(t.Viewport(), Gestures::TouchScreen()).press(0, at, t.Viewport());
                        // The finger rests past the hold time, so holding starts during this wait,
                        // before any further input arrives.
                        QTest::qWait(PointerRouter::HoldTime + 150);
                        // Lifting the finger completes the hold and then raises the right tap. No
                        // plain tap is raised.
                        QTest::touchEvent(t.Viewport(), Gestures::TouchScreen()).release(0, at, t.Viewport());
                    },
                    {"hold started", "hold completed", "right child"}},
        GestureCase{
            "FingerHeldThenMovedCancelsHolding",
            [](Routing& t, QPoint at) {
                QTest::touchEvent(t.Viewport(), Gestures::TouchScreen()).press(0, at, t.Viewport());
                QTest::qWait(PointerRouter::HoldTime + 150);
                // Moving 30 pixels after the hold has started cancels it, and the release that
                // follows raises neither a tap nor a right tap.
                QTest::touchEvent(t.Viewport(), Gestures::TouchScreen()).move(0, at + QPoint(30, 0), t.Viewport());
                QTest::touchEvent(t.Viewport(), Gestures::TouchScreen()).release(0, at + QPoint(30, 0), t.Viewport());
            },
            {"hold started", "hold canceled"}}),
    [](const ::testing::TestParamInfo<GestureCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace mq::platform
