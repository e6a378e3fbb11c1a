/*
 * Drives PointEraser with synthetic mouse, pen and touch input and checks what happens to a page
 * of two strokes. A gesture goes through the fixture's Drag or Contact, and its effects are read
 * back from the stroke container, the outline ellipse, the eraser's flags and a log of callbacks.
 * Order matters in that log: a snapshot request comes before the first erasing, and the end of a
 * gesture after the last. Later fixtures check that handlers are attached once, that the open
 * book's page is emptied too, and that RenderManager turns the eraser's signals into undo records
 * and change events.
 */
#include "canvas/Tools/PointEraser.h"

#include "book/DrawingBook.h"
#include "book/LoadedDrawingBook.h"
#include "book/StateRecorder.h"
#include "canvas/RenderManager.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/CoreInkIndependentInputSource.h"
#include "tests/canvas/EraserTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace mq {
namespace {

using platform::InkStrokePtr;
using platform::Visibility;
using testing::EraserTest;
using testing::Input;
using testing::LineStroke;

// A column of points from (x, from) to (x, to), 5 apart.
std::vector<QPointF> Column(double x, double from, double to) {
    // Both ends are included: Column(200, 250, 350) gives 21 points, from y = 250 to y = 350.
    std::vector<QPointF> points;
    // Equal ends take the negative step and still give one point, because the loop stops at the
    // next y, which is below the end.
    const double step = from < to ? 5 : -5;
    for (double y = from; step > 0 ? y <= to : y >= to; y += step)
        points.emplace_back(x, y);
    return points;
}

// Two strokes across the page at y = 300: A on the left, B on the right.
class PointEraserTest : public EraserTest {
protected:
    // The strokes go in after the base has set itself up, so each test here starts with a Count()
    // of 2.
    void SetUp() override {
        EraserTest::SetUp();
        container.AddStrokes({a, b});
    }

    // Looks for this very stroke object. Erasing takes a touched stroke out and puts its remaining
    // pieces in as new strokes, so false means it was cut somewhere, even if most of its ink is
    // still there.
    bool Whole(const InkStrokePtr& stroke) const { return container.GetStrokes().contains(stroke); }

    // A ends at x = 350 and B begins at x = 450. The default outline reaches 30 to either side of
    // the pointer, so a column at x = 400 covers 370 to 430 and touches neither, while one at x =
    // 200 cuts A alone.
    const InkStrokePtr a = LineStroke({100, 300}, {350, 300}, 1.5);
    const InkStrokePtr b = LineStroke({450, 300}, {700, 300}, 1.5);
};

struct WhoCase {
    const char* name;
    Tools tool;
    Input input;
    // The expected outcome: whether a drag across A with this tool and input cuts it.
    bool erases;
};

class PointEraserWho : public PointEraserTest, public ::testing::WithParamInterface<WhoCase> {};

// The drag runs down x = 200, through A and well clear of B, so B must stay whole in each case.
TEST_P(PointEraserWho, ErasesWithTheToolOrAnErasingContact) {
    const WhoCase& c = GetParam();
    eraser->ToolSelected(c.tool, {});
    // IsActive follows the selected tool alone. A right drag or a pen tip erases under the pen
    // tool although IsActive is false.
    EXPECT_EQ(eraser->IsActive, c.tool == Tools::StrokeEraser);
    Drag(c.input, Column(200, 250, 350), 11);

    EXPECT_EQ(!Whole(a), c.erases);
    EXPECT_TRUE(Whole(b));
    // A cut through the middle of A leaves two pieces, which with B make 3.
    EXPECT_EQ(container.Count(), c.erases ? 3 : 2);
    // Callbacks() leaves out the "erased" entries of the log. No "record" is expected, since
    // nothing has set RecordPending before this press.
    EXPECT_EQ(Callbacks(), c.erases ? QStringList{"ended"} : QStringList{});
    // Erasing sets the flag again, so that the next press asks for a snapshot of the page as this
    // gesture left it.
    EXPECT_EQ(eraser->RecordPending, c.erases);
}

// The left button and a finger need the eraser tool; the right button and the pen tip erase under
// the pen tool as well.
INSTANTIATE_TEST_SUITE_P(PointEraser, PointEraserWho,
                         ::testing::Values(WhoCase{"MouseWithTheEraserTool", Tools::StrokeEraser, Input::MouseLeft,
                                                   true},
                                           WhoCase{"MouseWithThePen", Tools::Pen, Input::MouseLeft, false},
                                           WhoCase{"RightDragWithThePen", Tools::Pen, Input::MouseRight, true},
                                           WhoCase{"PenTipWithThePen", Tools::Pen, Input::Pen, true},
                                           WhoCase{"FingerWithThePen", Tools::Pen, Input::Touch, false},
                                           WhoCase{"FingerWithTheEraserTool", Tools::StrokeEraser, Input::Touch, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A move has to go more than 0.2 page units from the previous position to erase, and a press alone
// erases nothing at all.
TEST_F(PointEraserTest, APressErasesNothingNorDoMovesOfAFifthOrLess) {
    // At 8 times, one pixel is an eighth of a page unit.
    view->SetZoom(8);
    // At this zoom the viewport shows a small part of the page, so the view is centred on the
    // start point to keep the events inside it.
    view->centerOn(Grid().mapToScene(QPointF(200, 300)));
    const QPoint start = At({200, 300});
    QTest::mousePress(Viewport(), Qt::RightButton, {}, start);

    EXPECT_EQ(ellipse->Visibility(), Visibility::Visible);
    EXPECT_DOUBLE_EQ(ellipse->Width(), PointEraser::DefaultEraserSize);
    // The outline is centred on the pointer, so its left edge lies 30 before it. The tolerance is
    // one pixel, 1 / 8 of a unit, because the pointer sits on a whole pixel.
    EXPECT_NEAR(ellipse->CanvasLeft(), 200 - 30, 0.125);
    EXPECT_NEAR(ellipse->CanvasTop(), 300 - 30, 0.125);
    // Small moves are not summed: five of them go 0.625 and erase nothing.
    for (int k = 1; k <= 5; ++k)
        QTest::mouseMove(Viewport(), start + QPoint(k, 0));
    EXPECT_TRUE(erasedEvents.empty());
    EXPECT_TRUE(Whole(a));
    // The outline follows the small moves even though they erase nothing: 5 pixels are 0.625
    // units.
    EXPECT_NEAR(ellipse->CanvasLeft(), 200.625 - 30, 0.125);

    // From pixel 5 to pixel 7 is 0.25 units, above the limit of 0.2. The same distance in two
    // moves of 0.125 would erase nothing.
    QTest::mouseMove(Viewport(), start + QPoint(7, 0));
    EXPECT_FALSE(Whole(a));
    QTest::mouseRelease(Viewport(), Qt::RightButton, {}, start + QPoint(7, 0));
    EXPECT_EQ(ellipse->Visibility(), Visibility::Collapsed);
    EXPECT_EQ(Callbacks(), QStringList{"ended"});
}

// The fixture starts with the eraser tool selected, so the finger and the left button would both
// erase B if the pen were not already down.
TEST_F(PointEraserTest, OtherPointersAreIgnoredWhileOneErases) {
    Contact(Input::Pen, QEvent::TabletPress, {200, 250});
    for (const QPointF& p : Column(200, 255, 350))
        Contact(Input::Pen, QEvent::TabletMove, p);
    ASSERT_FALSE(Whole(a));
    // Kept to show that the other pointers do not pull the outline away from the pen.
    const double left = ellipse->CanvasLeft();

    // A finger across B, and the mouse, while the pen is down.
    Drag(Input::Touch, Column(600, 250, 350), 12);
    // Both columns, x = 600 and x = 500, cross B, which runs from 450 to 700.
    Drag(Input::MouseLeft, Column(500, 250, 350));
    EXPECT_TRUE(Whole(b));
    EXPECT_DOUBLE_EQ(ellipse->CanvasLeft(), left);

    // The other contacts' releases leave the pen's gesture as it was.
    Contact(Input::Pen, QEvent::TabletRelease, {200, 350});
    // The single "ended" belongs to the pen; one more entry here would mean that another contact's
    // release had closed its gesture.
    EXPECT_EQ(Callbacks(), QStringList{"ended"});
    EXPECT_TRUE(eraser->RecordPending);
}

TEST_F(PointEraserTest, TheFirstPressAfterNewInkOrErasingAsksForASnapshot) {
    // As the surface sets it when ink is collected.
    eraser->RecordPending = true;
    Drag(Input::MouseLeft, Column(200, 250, 350));
    EXPECT_EQ(Callbacks(), (QStringList{"record", "ended"}));
    // The request has to come before the first "erased" entry, or the snapshot would already lack
    // the ink that undo is to bring back.
    EXPECT_EQ(log.indexOf(QStringLiteral("record")), 0);

    // The gesture erased, so the next press asks again; that one erases nothing.
    Drag(Input::MouseLeft, Column(750, 100, 200));
    // At x = 750 the eraser covers 720 to 780 and misses B, which ends at 700. The gesture erases
    // nothing and so gives no "ended".
    EXPECT_EQ(Callbacks(), (QStringList{"record", "ended", "record"}));
    Drag(Input::MouseLeft, Column(750, 100, 200));
    // The press before this one cleared RecordPending and its gesture erased nothing, so the third
    // drag adds no callback of any kind.
    EXPECT_EQ(Callbacks(), (QStringList{"record", "ended", "record"}));
    EXPECT_FALSE(eraser->RecordPending);
}

struct PalmCase {
    const char* name;
    // Width and height of the contact. One of them being large is enough to make it a palm.
    QSizeF contact;
    double displayScale;
    float pageScale;
    bool palm;
    // The eraser size expected for a palm. It is 0 for the cases that are no palm, and is not read
    // there.
    double size;
};

class PointEraserPalm : public PointEraserTest, public ::testing::WithParamInterface<PalmCase> {};

// The column ends at y = 200 in the gap between the strokes. The default eraser there reaches down
// to 230 and touches nothing, while a palm of 350 covers x from 225 to 575 and y from 25 to 375,
// which takes ink from both strokes.
TEST_P(PointEraserPalm, ErasesWithItsOwnSizeBetweenTheCallbacks) {
    const PalmCase& c = GetParam();
    Global::DisplayScale = c.displayScale;
    Global::PageScale = c.pageScale;
    // The pen tool: a finger alone erases nothing.
    eraser->ToolSelected(Tools::Pen, {});
    std::vector<double> sizes;
    // The outline's width is read while each erasing step runs, so a step made with the wrong size
    // is caught even if the size is right by the end of the gesture.
    QObject::connect(eraser.get(), &PointEraser::StrokesErased,
                     [&](QObject*, const StrokesErasedEventArgs&) { sizes.push_back(ellipse->Width()); });
    // The size is looked up by contact id, so it has to be set under the same 13 that the drag
    // uses, and before the press.
    contactSizes[13] = c.contact;
    Drag(Input::Touch, Column(400, 100, 200), 13);

    if (!c.palm) {
        // The whole log is checked and not just Callbacks(), so that an "erased" entry would fail
        // this too.
        EXPECT_TRUE(log.isEmpty());
        EXPECT_TRUE(Whole(a));
        return;
    }
    EXPECT_EQ(Callbacks(), (QStringList{"started", "stopped", "ended"}));
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(log.front(), QStringLiteral("started"));
    // The last erasing stands directly before "stopped", and "started" is the first entry, so all
    // erasing lies between the two palm callbacks.
    EXPECT_EQ(log.lastIndexOf(QStringLiteral("erased")), log.indexOf(QStringLiteral("stopped")) - 1);
    for (double size : sizes)
        EXPECT_DOUBLE_EQ(size, c.size);
    // The palm's size stays in EraserSize after the gesture, while the palm and pointer flags are
    // cleared.
    EXPECT_DOUBLE_EQ(eraser->EraserSize, c.size);
    EXPECT_FALSE(Whole(a));
    EXPECT_FALSE(Whole(b));
    EXPECT_FALSE(eraser->IsPalm);
    EXPECT_FALSE(eraser->IsPointerDown);
}

// A contact 16 wide or 11 high is a palm, and one of 15 by 10 is still a finger. The expected size
// is 350 divided by both scales: 350 / 1.25 / 0.5 = 560.
INSTANTIATE_TEST_SUITE_P(PointEraser, PointEraserPalm,
                         ::testing::Values(PalmCase{"SixteenWide", {16, 1}, 1.25, 0.5f, true, 560},
                                           PalmCase{"ElevenHigh", {1, 11}, 1, 1, true, 350},
                                           PalmCase{"FifteenByTenIsAFinger", {15, 10}, 1, 1, false, 0},
                                           PalmCase{"NoContactSize", {0, 0}, 1, 1, false, 0},
                                           // Before the page is first sized the scales are 0: taken as 1.
                                           PalmCase{"ScalesNotYetKnown", {20, 20}, 0, 0, true, 350}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ways a palm's contact can go away. Whichever it is, the eraser has to send "stopped" and
// give up the pointer.
enum class PalmEnd { Released, Cancelled, ExitsWithoutItsRelease, ToolChanged };

class PointEraserPalmEnd : public PointEraserTest, public ::testing::WithParamInterface<PalmEnd> {};

TEST_P(PointEraserPalmEnd, StopsOnceAndLetsTheNextContactErase) {
    contactSizes[14] = QSizeF(40, 30);
    if (GetParam() == PalmEnd::ExitsWithoutItsRelease) {
        // Outside the inking mode drawing stays on, so the palm's contact is
        // inked and only its leaving reaches the eraser.
        Global::SetMajorMode(MajorMode::ImageEditingMode);
        // Set before the press, because it decides whether the contact is inked or handed on as
        // unprocessed input.
        Presenter().InputProcessingConfiguration().Mode = platform::InkInputProcessingMode::Inking;
    }
    Contact(Input::Touch, QEvent::TabletPress, {400, 100}, 14);
    Contact(Input::Touch, QEvent::TabletMove, {400, 110}, 14);
    switch (GetParam()) {
    case PalmEnd::Released:
    case PalmEnd::ExitsWithoutItsRelease:
        Contact(Input::Touch, QEvent::TabletRelease, {400, 110}, 14);
        break;
    case PalmEnd::Cancelled:
        CancelTouches({14});
        break;
    case PalmEnd::ToolChanged:
        // The gesture has to end with the tool change itself, since the release arrives while the
        // other tool is selected. The eraser tool is chosen again afterwards for the drag below.
        eraser->ToolSelected(Tools::PageManipulationMode, true);
        Contact(Input::Touch, QEvent::TabletRelease, {400, 110}, 14);
        eraser->ToolSelected(Tools::StrokeEraser, {});
        break;
    }
    // Just the first two callbacks are compared; whether an "ended" follows is left open here.
    EXPECT_EQ(Callbacks().mid(0, 2), (QStringList{"started", "stopped"}));
    // A lifted contact can be reported both as a release and as a leaving, and the second report
    // must not stop the palm again.
    EXPECT_EQ(Callbacks().count(QStringLiteral("stopped")), 1);
    EXPECT_EQ(ellipse->Visibility(), Visibility::Collapsed);

    // No contact is kept away by a palm that is gone.
    log.clear();
    // If the eraser still took the palm's pointer as down, this drag would be ignored like any
    // other pointer during a gesture.
    Drag(Input::MouseRight, Column(200, 250, 350));
    EXPECT_FALSE(Whole(a));
    EXPECT_EQ(Callbacks(), QStringList{"ended"});
}

INSTANTIATE_TEST_SUITE_P(PointEraser, PointEraserPalmEnd,
                         ::testing::Values(PalmEnd::Released, PalmEnd::Cancelled, PalmEnd::ExitsWithoutItsRelease,
                                           PalmEnd::ToolChanged),
                         [](const auto& info) {
                             switch (info.param) {
                             case PalmEnd::Released:
                                 return std::string("Released");
                             case PalmEnd::Cancelled:
                                 return std::string("Cancelled");
                             case PalmEnd::ExitsWithoutItsRelease:
                                 return std::string("ExitsWithoutItsRelease");
                             case PalmEnd::ToolChanged:
                                 return std::string("ToolChanged");
                             }
                             // No listed value gets here. The line gives the lambda a result on
                             // every path.
                             return std::string();
                         });

// The pen goes out of range without a release. This has to close the gesture as a release would,
// or the finger at the end would be kept from erasing B.
TEST_F(PointEraserTest, ALostPenEndsItsGestureWithoutThePalmCallbacks) {
    Contact(Input::Pen, QEvent::TabletPress, {200, 250});
    for (const QPointF& p : Column(200, 255, 350))
        Contact(Input::Pen, QEvent::TabletMove, p);
    PenLeavesProximity({200, 350});

    EXPECT_EQ(Callbacks(), QStringList{"ended"});
    EXPECT_FALSE(eraser->IsPointerDown);
    EXPECT_EQ(ellipse->Visibility(), Visibility::Collapsed);
    Drag(Input::Touch, Column(600, 250, 350), 15);
    EXPECT_FALSE(Whole(b));
}

TEST_F(PointEraserTest, ChangingTheToolMidGestureLetsItGo) {
    Contact(Input::Pen, QEvent::TabletPress, {200, 250});
    // At y = 260 the eraser reaches down to 290, so the pen is down and has moved but A is not yet
    // touched.
    Contact(Input::Pen, QEvent::TabletMove, {200, 260});
    eraser->ToolSelected(Tools::Laser, {});
    EXPECT_FALSE(eraser->HandlersAttached);
    // The handlers are off, so the eraser never sees this release. It has to have dropped the pen
    // when the tool changed, or the finger below would count as a second pointer.
    Contact(Input::Pen, QEvent::TabletRelease, {200, 260});
    eraser->ToolSelected(Tools::StrokeEraser, {});

    Drag(Input::Touch, Column(600, 250, 350), 16);
    EXPECT_FALSE(Whole(b));
}

// Each case rewinds the eraser from inside its own callback, so that a
// second copy of the handler under test would act again and be counted.
class PointEraserHandlers;

// The table's functions are plain function pointers, so their lambdas capture nothing and reach
// the eraser through the fixture they are given.
struct HandlerCase {
    const char* name;
    // Sets up the probe, runs a gesture, and gives the count of the callback it watches.
    int (*run)(PointEraserHandlers& test);
};

// The case functions are not members, so the protected members they use are made public here. The
// bool of the parameter says whether the handlers are to be attached at the end.
class PointEraserHandlers : public PointEraserTest,
                            public ::testing::WithParamInterface<std::tuple<HandlerCase, bool>> {
public:
    using PointEraserTest::Callbacks;
    using PointEraserTest::Contact;
    using PointEraserTest::contactSizes;
    using PointEraserTest::container;
    using PointEraserTest::Drag;
    using PointEraserTest::ellipse;
    using PointEraserTest::eraser;
    using PointEraserTest::log;
    using PointEraserTest::PenLeavesProximity;
    using PointEraserTest::Presenter;
};

// Qt calls a slot once for each connection, so attaching twice without a check would run each
// handler twice. The calls below mix tool changes with direct attaching and detaching to provoke
// that.
TEST_P(PointEraserHandlers, AttachingAndDetachingRepeatedlyLeavesOneOfEach) {
    const bool attachedAtEnd = std::get<1>(GetParam());
    eraser->ToolSelected(Tools::Lasso, {});
    eraser->ToolSelected(Tools::StrokeEraser, {});
    eraser->AttachHandlers();
    eraser->ToolSelected(Tools::Pen, {});
    eraser->ToolSelected(Tools::PageManipulationMode, true);
    eraser->ToolSelected(Tools::PageManipulationMode, false);
    eraser->AttachHandlers();
    eraser->AttachHandlers();
    eraser->DetachHandlers();
    eraser->ToolSelected(Tools::StrokeEraser, {});
    eraser->AttachHandlers();
    // One change to another tool has to take off every handler, however many attach calls came
    // before.
    if (!attachedAtEnd)
        eraser->ToolSelected(Tools::Lasso, {});

    EXPECT_EQ(eraser->HandlersAttached, attachedAtEnd);
    // With the rewinding probes, a result of 2 would mean a doubled handler, and 1 in the detached
    // case a handler left behind.
    EXPECT_EQ(std::get<0>(GetParam()).run(*this), attachedAtEnd ? 1 : 0);
    // The one handler without an effect to count is there, or not, with the others.
    EXPECT_EQ(QObject::disconnect(Presenter().UnprocessedInput(), &platform::InkUnprocessedInput::PointerEntered,
                                  eraser.get(), &PointEraser::UnprocessedInput_PointerEntered),
              attachedAtEnd);
}

// Each of the six probes runs with both values of the flag, which makes twelve tests.
INSTANTIATE_TEST_SUITE_P(
    PointEraser, PointEraserHandlers,
    ::testing::Combine(
        ::testing::Values(
            HandlerCase{"Pressed",
                        [](PointEraserHandlers& t) {
                            // Each press shows the outline; hidden at once, a second handler would show it again.
                            int shown = 0;
                            platform::Ellipse* outline = t.ellipse;
                            QObject::connect(outline, &QGraphicsObject::visibleChanged, [&shown, outline] {
                                // Hiding the outline below fires the same signal again; this
                                // return keeps that second call from being counted.
                                if (outline->Visibility() != Visibility::Visible)
                                    return;
                                ++shown;
                                outline->SetVisibility(Visibility::Collapsed);
                            });
                            t.Drag(Input::MouseRight, {{750, 100}});
                            // The connection holds a reference to the local counter, so it is
                            // removed before the function returns.
                            QObject::disconnect(outline, &QGraphicsObject::visibleChanged, nullptr, nullptr);
                            return shown;
                        }},
            HandlerCase{"Moved",
                        [](PointEraserHandlers& t) {
                            // A small stroke always lies inside the square, so every step erases.
                            const auto dot = [](QPointF at) { return LineStroke(at, at + QPointF(4, 0), 1); };
                            // This first dot lies where the move will arrive, within reach of the
                            // eraser from the start; the press leaves it alone.
                            t.container.AddStroke(dot({750, 110}));
                            t.Contact(Input::MouseRight, QEvent::TabletPress, {750, 100});
                            int steps = 0;
                            QObject::connect(t.eraser.get(), &PointEraser::StrokesErased, [&] {
                                ++steps;
                                // A new dot replaces the erased one, so a second handler would
                                // again find ink. LastPosition is read before the next line resets
                                // the position.
                                t.container.AddStroke(dot(t.eraser->LastPosition));
                                // Without the reset a second handler would see a move of no
                                // distance and skip it, and the doubling would go unnoticed.
                                t.eraser->ResetEraserPosition();
                            });
                            t.Contact(Input::MouseRight, QEvent::TabletMove, {750, 110});
                            QObject::disconnect(t.eraser.get(), &PointEraser::StrokesErased, nullptr, nullptr);
                            t.Contact(Input::MouseRight, QEvent::TabletRelease, {750, 110});
                            return steps;
                        }},
            HandlerCase{"Released",
                        [](PointEraserHandlers& t) {
                            // "ended" is sent for a gesture that is down and has erased. Setting
                            // both flags again inside the callback would let a second release
                            // handler send it once more.
                            QObject::connect(t.eraser.get(), &PointEraser::OnErasingEnded, [&t] {
                                t.eraser->IsPointerDown = true;
                                t.eraser->ErasedSomething = true;
                            });
                            t.Contact(Input::MouseRight, QEvent::TabletPress, {750, 100});
                            // There is no ink at this point, so the flag is set by hand to make
                            // the release send "ended".
                            t.eraser->ErasedSomething = true;
                            t.Contact(Input::MouseRight, QEvent::TabletRelease, {750, 100});
                            return int(t.Callbacks().count(QStringLiteral("ended")));
                        }},
            HandlerCase{"Lost",
                        [](PointEraserHandlers& t) {
                            QObject::connect(t.eraser.get(), &PointEraser::OnErasingEnded, [&t] {
                                t.eraser->IsPointerDown = true;
                                t.eraser->ErasedSomething = true;
                            });
                            t.Contact(Input::Pen, QEvent::TabletPress, {750, 100});
                            t.eraser->ErasedSomething = true;
                            t.PenLeavesProximity({750, 100});
                            return int(t.Callbacks().count(QStringLiteral("ended")));
                        }},
            HandlerCase{"Entering",
                        [](PointEraserHandlers& t) {
                            // This replaces the fixture's own callback, so it writes the log entry
                            // itself. With the pointer marked as up again, a second entering
                            // handler would start the palm anew.
                            t.eraser->OnPalmEraserStarted = [&t] {
                                t.eraser->IsPointerDown = false;
                                t.log << QStringLiteral("started");
                            };
                            t.contactSizes[17] = QSizeF(40, 30);
                            t.Drag(Input::Touch, {{750, 100}}, 17);
                            return int(t.Callbacks().count(QStringLiteral("started")));
                        }},
            HandlerCase{"Exiting",
                        [](PointEraserHandlers& t) {
                            // Only the palm's leaving ends its gesture when its contact is inked.
                            Global::SetMajorMode(MajorMode::ImageEditingMode);
                            t.Presenter().InputProcessingConfiguration().Mode =
                                platform::InkInputProcessingMode::Inking;
                            // "stopped" comes before "ended", so rewinding at the end of the
                            // gesture is early enough for a second handler. IsPalm is set too,
                            // because "stopped" is sent for palms.
                            QObject::connect(t.eraser.get(), &PointEraser::OnErasingEnded, [&t] {
                                t.eraser->IsPalm = true;
                                t.eraser->IsPointerDown = true;
                                t.eraser->ErasedSomething = true;
                            });
                            t.contactSizes[18] = QSizeF(40, 30);
                            t.Contact(Input::Touch, QEvent::TabletPress, {750, 100}, 18);
                            t.eraser->ErasedSomething = true;
                            t.Contact(Input::Touch, QEvent::TabletRelease, {750, 100}, 18);
                            return int(t.Callbacks().count(QStringLiteral("stopped")));
                        }}),
        ::testing::Bool()),
    [](const auto& info) {
        // Gives names such as PressedAttached and PressedDetached, as each test in the suite needs
        // its own.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Attached" : "Detached");
    });

class PointEraserBook : public PointEraserTest {
protected:
    void SetUp() override {
        PointEraserTest::SetUp();
        LoadedDrawingBook::ResetForTesting();
        // Creating a book is asynchronous; the tests read the active page at once, so the setup
        // waits for it.
        testing::Await(LoadedDrawingBook::CreateNewDrawingBook());
    }
};

TEST_F(PointEraserBook, EraseAllAsksForASnapshotDeletesEveryStrokeAndEmptiesTheBooksPage) {
    const DrawingPagePtr page = LoadedDrawingBook::Book->ActivePage();
    ASSERT_TRUE(page);
    // The page holds its own list of strokes beside the container, and both have to be emptied.
    page->SetInkStrokes({a, b});
    ASSERT_EQ(page->InkStrokes().size(), 2);
    // Selecting this tool does the erasing itself; no pointer gesture is needed.
    eraser->ToolSelected(Tools::EraseAll, {});

    EXPECT_EQ(log, (QStringList{"record", "erased", "ended"}));
    ASSERT_EQ(erasedEvents.size(), 1u);
    EXPECT_EQ(erasedEvents[0].ErasedStrokes, (QList{a, b}));
    EXPECT_TRUE(erasedEvents[0].AddedStrokes.isEmpty());
    EXPECT_EQ(container.Count(), 0);
    EXPECT_TRUE(LoadedDrawingBook::Book->ActivePage()->InkStrokes().isEmpty());
}

TEST_F(PointEraserTest, EraseAllWithoutAnOpenBookStillErasesThePage) {
    LoadedDrawingBook::ResetForTesting();
    eraser->ToolSelected(Tools::EraseAll, {});
    // The same three entries as with a book, in the same order, so the sequence does not depend on
    // an open page.
    EXPECT_EQ(log, (QStringList{"record", "erased", "ended"}));
    EXPECT_EQ(container.Count(), 0);
}

// The eraser on the real ink surface, as the main page wires them.
class PointEraserOnTheSurface : public EraserTest {
protected:
    void SetUp() override {
        EraserTest::SetUp();
        LoadedDrawingBook::ResetForTesting();
        testing::Await(LoadedDrawingBook::CreateNewDrawingBook());
        virtualCanvas = new platform::CanvasVirtualControl(inkCanvas);
        surface = std::make_unique<RenderManager>(inkCanvas, virtualCanvas);
        surface->Recorder = &recorder;
        // Built on the surface's own container, so the strokes it cuts are those that the surface
        // shows and records.
        surfaceEraser = std::make_unique<PointEraser>(inkCanvas, surface->InkContainer, ellipse);
        surface->SetEraser(surfaceEraser.get());
        // The fixture's own eraser steps aside.
        eraser->ToolSelected(Tools::Lasso, {});
        // Both erasers sit on the same canvas and outline, so the fixture's has to let go before
        // this one listens, or each press would be handled twice.
        surfaceEraser->ToolSelected(Tools::StrokeEraser, {});
    }

    // The eraser works on the surface's container and therefore goes first; both go before the
    // base takes down the canvas they were built on.
    void TearDown() override {
        surfaceEraser.reset();
        surface.reset();
        EraserTest::TearDown();
    }

    platform::CanvasVirtualControl* virtualCanvas = nullptr;
    StateRecorder recorder;
    std::unique_ptr<RenderManager> surface;
    std::unique_ptr<PointEraser> surfaceEraser;
};

// ReplaceStrokes leaves RecordPending set, so the press takes the snapshot. The moves then change
// the container silently, and the release sends the second change event.
TEST_F(PointEraserOnTheSurface, AGestureSplitsTheStrokeAndTheBookHearsOfItAtItsEnd) {
    const InkStrokePtr stroke = LineStroke({100, 300}, {500, 300}, 1.5);
    surface->ReplaceStrokes({stroke});
    QSignalSpy modified(surface.get(), &RenderManager::OnContentModified);

    Contact(Input::MouseRight, QEvent::TabletPress, {300, 250});
    // The press asks for the snapshot of the page before erasing.
    EXPECT_EQ(modified.size(), 1);
    ASSERT_EQ(recorder.UndoCount(), 1);
    for (const QPointF& p : Column(300, 255, 350))
        Contact(Input::MouseRight, QEvent::TabletMove, p);
    ASSERT_EQ(surface->InkContainer.Count(), 2);
    EXPECT_FALSE(surface->InkContainer.GetStrokes().contains(stroke));
    // None of the moves sends an event; the cut ink is reported once, when the gesture ends.
    EXPECT_EQ(modified.size(), 1);

    Contact(Input::MouseRight, QEvent::TabletRelease, {300, 350});
    EXPECT_EQ(modified.size(), 2);
    EXPECT_TRUE(surface->IsModified);
    EXPECT_EQ(recorder.UndoCount(), 1);
    for (const InkStrokePtr& piece : surface->InkContainer.GetStrokes()) {
        EXPECT_FALSE(piece->Selected());
        // The stroke is 400 wide, and a cut from 270 to 330 leaves two pieces of about 170. The
        // limit of 210 leaves room for the pen's width but not for an uncut stroke.
        EXPECT_LT(piece->BoundingRect().width(), 210);
    }
}

} // namespace
} // namespace mq
