/*
 * Sends mouse, pen and touch events to the page's viewport and checks how a Button answers with
 * clicks, pressed and hover state and painted colours. The fixture puts the button on a larger
 * panel and logs the panel's pointer events, so an empty log shows that the button kept a gesture
 * to itself. A signal spy counts the clicks. One parameterised test runs each gesture on each
 * device, and single tests cover the special cases.
 */
#include "platform/ui/Button.h"

#include "tests/platform/PageViewTestSupport.h"

#include <QPointingDevice>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace mq::platform {
namespace {

using testing::PageViewTest;

using testing::Device;
using testing::Step;

// A button on a panel that would be dragged, tapped and pressed if the
// button let anything through.
class ButtonTest : public PageViewTest {
protected:
    void SetUp() override {
        PageViewTest::SetUp();
        panel = Add<UIElement>(QStringLiteral("panel"), {50, 50, 400, 300});
        panel->SetBackground(Transparent());
        panel->SetManipulationMode(ManipulationMode::TranslateX | ManipulationMode::TranslateY);
        QObject::connect(panel, &UIElement::PointerPressed, [this](PointerRoutedEventArgs&) { log << "pressed"; });
        // Hover moves stay out of the log, because they are no part of a gesture the button has to
        // keep.
        QObject::connect(panel, &UIElement::PointerMoved, [this](PointerRoutedEventArgs& e) {
            if (e.Pointer.IsInContact)
                log << "moved";
        });
        QObject::connect(panel, &UIElement::PointerReleased, [this](PointerRoutedEventArgs&) { log << "released"; });
        QObject::connect(panel, &UIElement::Tapped, [this](PointerRoutedEventArgs&) { log << "tapped"; });
        QObject::connect(panel, &UIElement::ManipulationStarted,
                         [this](ManipulationStartedRoutedEventArgs&) { log << "manipulated"; });
        // The rectangle is relative to the panel: 50 + 100 puts the left and top edges at page
        // 150, and 48 more puts the right and bottom ones at 198.
        button = Add<Button>(QStringLiteral("button"), {100, 100, 48, 48}, panel);
        clicks = std::make_unique<QSignalSpy>(button, &Button::Click);
    }

    void Contact(Device device, Step step, QPointF pagePoint, int touchId = 0) {
        testing::SendContact(Viewport(), device, step, At(pagePoint), touchId);
    }

    // Presses at the first point, moves through the rest, releases at the last.
    void Gesture(Device device, const std::vector<QPointF>& points) {
        // The list must not be empty. A tap given as the same point twice sends a press, one move
        // on the spot and a release.
        Contact(device, Step::Press, points.front());
        for (std::size_t i = 1; i < points.size(); ++i)
            Contact(device, Step::Move, points[i]);
        Contact(device, Step::Release, points.back());
    }

    // A mouse over the page with no button down.
    void Hover(QPointF pagePoint) {
        const QPoint at = At(pagePoint);
        QMouseEvent move(QEvent::MouseMove, at, Viewport()->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(Viewport(), &move);
    }

    QColor FaceAt(QPointF pagePoint) const { return Viewport()->grab().toImage().pixelColor(At(pagePoint)); }

    UIElement* panel = nullptr;
    Button* button = nullptr;
    std::unique_ptr<QSignalSpy> clicks;
    QStringList log;
};

// Page points: the button covers (150, 150) to (198, 198).
const QPointF Centre(174, 174);
const QPointF NearEdge(192, 160);
const QPointF Outside(300, 260);

struct GestureCase {
    const char* name;
    std::vector<QPointF> points;
    bool clicks;
};

// The device's enum value picks its name, so the array must keep the order of Device. Mouse with
// the case Tap gives MouseTap.
std::string GestureName(const ::testing::TestParamInfo<std::tuple<Device, GestureCase>>& info) {
    static const char* const devices[] = {"Mouse", "Pen", "Touch"};
    return std::string(devices[static_cast<int>(std::get<0>(info.param))]) + std::get<1>(info.param).name;
}

class ButtonGesture : public ButtonTest, public ::testing::WithParamInterface<std::tuple<Device, GestureCase>> {};

TEST_P(ButtonGesture, ClicksOnlyForAPressReleasedOverItAndLetsNothingThrough) {
    const auto& [device, gesture] = GetParam();
    Gesture(device, gesture.points);

    EXPECT_EQ(clicks->size(), gesture.clicks ? 1 : 0);
    EXPECT_FALSE(button->IsPressed());
    // A press that began on the button is the button's alone, drag included.
    if (button->contains(button->mapFromScene(Grid().mapToScene(gesture.points.front())))) {
        // DragOntoIt begins on the panel at (300, 260), so its events may reach the panel and the
        // log is not checked for it.
        EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();
    }
}

// The point (220, 200) lies past the button's edges at 198. DragOffAndBack still clicks, since the
// place of the release counts and not the path to it.
INSTANTIATE_TEST_SUITE_P(
    Button, ButtonGesture,
    ::testing::Combine(::testing::Values(Device::Mouse, Device::Pen, Device::Touch),
                       ::testing::Values(GestureCase{"Tap", {Centre, Centre}, true},
                                         GestureCase{"DragWithinIt", {Centre, {164, 166}, NearEdge}, true},
                                         GestureCase{"DragOffIt", {Centre, {220, 200}, Outside}, false},
                                         GestureCase{"DragOffAndBack", {Centre, Outside, {220, 200}, Centre}, true},
                                         GestureCase{"DragOntoIt", {Outside, {220, 200}, Centre}, false})),
    GestureName);

TEST_F(ButtonTest, TheRightMouseButtonDoesNotClick) {
    QTest::mousePress(Viewport(), Qt::RightButton, {}, At(Centre));
    QTest::mouseRelease(Viewport(), Qt::RightButton, {}, At(Centre));
    EXPECT_EQ(clicks->size(), 0);
}

TEST_F(ButtonTest, OnlyThePointerThatPressedItClicksIt) {
    Contact(Device::Touch, Step::Press, Centre, 3);
    // The mouse was never pressed on the button.
    Hover(Centre);
    // This release has no press before it, so it must neither click nor end the press that touch 3
    // still holds.
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(Centre));
    EXPECT_EQ(clicks->size(), 0);
    EXPECT_TRUE(button->IsPressed());
    Contact(Device::Touch, Step::Release, Centre, 3);
    EXPECT_EQ(clicks->size(), 1);
}

TEST_F(ButtonTest, APressLostWithoutReleaseDoesNotClickLater) {
    Contact(Device::Touch, Step::Press, Centre, 4);
    // A cancel ends the touch with no release, so the button has to drop its pressed state here or
    // a later release could click.
    QTouchEvent cancel(QEvent::TouchCancel, testing::TestTouchScreen());
    QCoreApplication::sendEvent(Viewport(), &cancel);
    EXPECT_FALSE(button->IsPressed());
    Hover(Centre);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(Centre));
    EXPECT_EQ(clicks->size(), 0);
}

TEST_F(ButtonTest, HoverAndPressChangeTheFaceAndThePressedLookFollowsThePointer) {
    // Three units in from the corner, so the colour read is the face's and not that of something
    // drawn in the middle.
    const QPointF face(153, 153);
    const QColor idle = FaceAt(face);
    Hover(Centre);
    EXPECT_TRUE(button->IsPointerOver());
    const QColor hover = FaceAt(face);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, At(Centre));
    EXPECT_TRUE(button->IsPressed());
    const QColor pressed = FaceAt(face);
    EXPECT_NE(idle, hover);
    EXPECT_NE(hover, pressed);
    EXPECT_NE(idle, pressed);

    // The left button is still held, so this drags off the button and the idle look returns
    // without a release.
    QTest::mouseMove(Viewport(), At(Outside));
    EXPECT_FALSE(button->IsPressed());
    EXPECT_FALSE(button->IsPointerOver());
    EXPECT_EQ(FaceAt(face), idle);
    QTest::mouseMove(Viewport(), At(Centre));
    EXPECT_TRUE(button->IsPressed());
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, At(Centre));
    EXPECT_FALSE(button->IsPressed());
    // The pointer is still over the button after the release, so the face goes back to the hover
    // colour and not to idle.
    EXPECT_EQ(FaceAt(face), hover);
}

TEST_F(ButtonTest, ShowsItsGlyphOrPicture) {
    QPainterPath bar;
    bar.moveTo(2, 12);
    bar.lineTo(22, 12);
    button->SetGlyph(bar);
    const QColor glyph = FaceAt(Centre);
    EXPECT_LT(glyph.lightness(), 100);

    QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    button->SetPicture(red);
    // Sampled 8 units below the centre, clear of the glyph's bar. An 8-unit square centred on the
    // button would end at 4, so the picture has to be shown larger than that.
    const QColor picture = FaceAt(Centre + QPointF(0, 8));
    EXPECT_GT(picture.red(), 200);
    EXPECT_LT(picture.green(), 50);
}

} // namespace
} // namespace mq::platform
