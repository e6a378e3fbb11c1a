/*
 * Checks that trackers on two neighbouring widgets turn mouse, touch and pen input into signals
 * for entering, moving, pressing, releasing, cancelling and leaving. The fixture places two
 * targets of 200 by 200 side by side, so in window coordinates an x below 200 is the left one and
 * from 200 on the right one. Each target has its own tracker and recorder, and a test sends input
 * and then compares the recorded words in order. The cases cover input that a child takes,
 * contacts that end over another target, and contacts that end with no release.
 */
#include "shell/Controls/PointerTracker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabletEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// GoogleTest finds PrintTo by the namespace of its argument, so this must stand in the namespace
// of QString, which the Qt macros open when Qt was built with one. With it a failed list
// comparison prints readable words.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace mq {
namespace {

using platform::PointerDeviceType;

// Made once and kept: Qt's device list must not outlive the application.
QPointingDevice& Stylus() {
    // Allocated on first use, when the application exists, and never deleted, so no destructor of
    // it runs at exit.
    static auto* device = new QPointingDevice(
        QStringLiteral("tracker stylus"), 91, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure | QInputDevice::Capability::Hover, 1, 3,
        QString(), QPointingDeviceUniqueId::fromNumericId(91));
    return *device;
}

QPointingDevice* TouchScreen() {
    // One device serves all touches, so the press, move and release of a contact come from the
    // same source.
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// What a tracker reported, one word per signal: "entered+" is an entry in contact.
struct Recorder {
    // Both lists grow by one for each signal, so pointers[i] holds the details of log[i]. Steps()
    // drops words, so its indexes don't match pointers.
    QStringList log;
    QList<TrackedPointer> pointers;

    void Attach(PointerTracker* tracker) {
        // Builds one handler per signal name. The handlers keep a pointer to this recorder, so it
        // must not be moved or destroyed while the tracker can still send.
        auto add = [this](const char* name) {
            return [this, name](const TrackedPointer& p) {
                QString word = QString::fromLatin1(name);
                if (p.IsInContact)
                    word += QLatin1Char('+');
                log << word;
                pointers << p;
            };
        };
        QObject::connect(tracker, &PointerTracker::Entered, add("entered"));
        QObject::connect(tracker, &PointerTracker::Moved, add("moved"));
        QObject::connect(tracker, &PointerTracker::Exited, add("exited"));
        QObject::connect(tracker, &PointerTracker::Pressed, add("pressed"));
        QObject::connect(tracker, &PointerTracker::Released, add("released"));
        QObject::connect(tracker, &PointerTracker::Canceled, add("canceled"));
    }
    // The log without moves, which depend on how many events Qt makes.
    QStringList Steps() const {
        QStringList steps;
        for (const QString& word : log)
            if (!word.startsWith(QLatin1String("moved")))
                steps << word;
        return steps;
    }
};

// A shown window with two targets side by side; the left one holds a push
// button that takes every mouse press for itself.
class PointerTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 400, 200);
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        left = new QWidget(window.get());
        right = new QWidget(window.get());
        left->setFixedSize(200, 200);
        right->setFixedSize(200, 200);
        layout->addWidget(left);
        layout->addWidget(right);
        child = new QPushButton(QStringLiteral("child"), left);
        // Leaves a border of 50 around the button, so that (20, 20) hits the bare target and the
        // button is hit only from (50, 50) on.
        child->setGeometry(50, 50, 100, 100);
        leftTracker = new PointerTracker(left);
        rightTracker = new PointerTracker(right);
        leftLog.Attach(leftTracker);
        rightLog.Attach(rightTracker);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        // Takes the pointer off the window, because the next test opens its own at the same place
        // and would otherwise begin with the pointer over a target.
        QTest::mouseMove(window.get(), QPoint(-50, -50));
        // Done here and not left to the destructor: members are destroyed in reverse order, so the
        // recorders would go before the widgets, and a late signal would reach a dead recorder.
        window.reset();
    }

    // Sends a tablet event straight to the widget and returns once it is handled, so no waiting is
    // needed. The buttons argument is the state after the event: a release passes NoButton.
    void Pen(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons, double pressure) {
        // A move changes no button, while press and release name the left one as the button that
        // changed.
        const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
        QTabletEvent event(type, &Stylus(), QPointF(at), QPointF(w->mapToGlobal(at)), pressure, 0, 0, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        QCoreApplication::sendEvent(w, &event);
    }

    std::unique_ptr<QWidget> window;
    QWidget* left = nullptr;
    QWidget* right = nullptr;
    QPushButton* child = nullptr;
    PointerTracker* leftTracker = nullptr;
    PointerTracker* rightTracker = nullptr;
    Recorder leftLog;
    Recorder rightLog;
};

TEST_F(PointerTrackerTest, MouseHoverEntersAndExitsWithTheMouseDevice) {
    // On a real display the pointer's moves arrive a while later.
    QTest::mouseMove(left, QPoint(20, 20));
    // The result is dropped on purpose: if the wait runs out, the list comparisons below report
    // what was missing.
    static_cast<void>(QTest::qWaitFor([this] { return !leftLog.Steps().isEmpty(); }, 2000));
    QTest::mouseMove(right, QPoint(20, 20));
    static_cast<void>(QTest::qWaitFor([this] { return !rightLog.Steps().isEmpty(); }, 2000));
    EXPECT_EQ(leftLog.Steps(), (QStringList{"entered", "exited"}));
    EXPECT_EQ(rightLog.Steps(), (QStringList{"entered"}));
    ASSERT_FALSE(leftLog.pointers.isEmpty());
    EXPECT_EQ(leftLog.pointers.last().DeviceType, PointerDeviceType::Mouse);
    EXPECT_EQ(rightTracker->PointersOver(), 1);
    EXPECT_FALSE(rightTracker->AnyInContact());
}

TEST_F(PointerTrackerTest, PressAndReleaseReachTheTargetWhenAChildTakesThem) {
    int childClicks = 0;
    QObject::connect(child, &QPushButton::clicked, [&] { ++childClicks; });
    QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(childClicks, 1);
    EXPECT_EQ(leftLog.Steps(), (QStringList{"entered", "pressed+", "released"}));
    EXPECT_TRUE(rightLog.log.isEmpty());
    // The click at (10, 10) in the button lies at 50 + 10 = 60 in the target on both axes, so
    // positions are reported in the target's coordinates. Index 1 is the press, right after the
    // entry.
    EXPECT_EQ(leftLog.pointers[1].Position, QPointF(60, 60));
}

TEST_F(PointerTrackerTest, TouchLandingEntersInContactAndLeavesOnLift) {
    // The sequence object sends its event when it is destroyed at the end of the statement, so
    // each such line is one complete touch event. The point is in window coordinates: x = 300 is
    // 100 into the right target.
    QTest::touchEvent(window.get(), TouchScreen()).press(0, QPoint(300, 100));
    EXPECT_EQ(rightLog.Steps(), (QStringList{"entered+", "pressed+"}));
    EXPECT_TRUE(rightTracker->AnyInContact());
    QTest::touchEvent(window.get(), TouchScreen()).release(0, QPoint(300, 100));
    // A lifted finger can't hover, so the exit follows the release at once, unlike with the mouse,
    // which stays over its target.
    EXPECT_EQ(rightLog.Steps(), (QStringList{"entered+", "pressed+", "released", "exited"}));
    EXPECT_EQ(rightLog.pointers.last().DeviceType, PointerDeviceType::Touch);
    EXPECT_EQ(rightTracker->PointersOver(), 0);
    EXPECT_TRUE(leftLog.log.isEmpty());
}

TEST_F(PointerTrackerTest, TouchSlidingOntoAnotherTargetEntersItInContact) {
    QTest::touchEvent(window.get(), TouchScreen()).press(0, QPoint(20, 20));
    // x = 150 is still inside the left target; only the next move, to 250, crosses the border at
    // 200.
    QTest::touchEvent(window.get(), TouchScreen()).move(0, QPoint(150, 20));
    QTest::touchEvent(window.get(), TouchScreen()).move(0, QPoint(250, 20));
    QTest::touchEvent(window.get(), TouchScreen()).release(0, QPoint(250, 20));
    // The release reaches both: the target it ends on and the one it started on.
    EXPECT_EQ(leftLog.Steps(), (QStringList{"entered+", "pressed+", "exited+", "released"}));
    // There is no press here because the contact began elsewhere. The entry still carries the plus
    // sign, as the finger is down when it arrives.
    EXPECT_EQ(rightLog.Steps(), (QStringList{"entered+", "released", "exited"}));
}

TEST_F(PointerTrackerTest, MouseReleasedOutsideStillReachesTheTargetItPressed) {
    QTest::mousePress(left, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(right, QPoint(20, 20));
    QTest::mouseRelease(right, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(leftLog.Steps(), (QStringList{"entered", "pressed+", "exited+", "released"}));
    // No exit at the end: the mouse still hovers over the right target after its button is up.
    EXPECT_EQ(rightLog.Steps(), (QStringList{"entered+", "released"}));
}

TEST_F(PointerTrackerTest, PenLandsInContactAndExitsWithThePenDeviceWhenItLeavesProximity) {
    Pen(right, QEvent::TabletPress, QPoint(30, 30), Qt::LeftButton, 0.5);
    Pen(right, QEvent::TabletMove, QPoint(40, 30), Qt::LeftButton, 0.5);
    Pen(right, QEvent::TabletRelease, QPoint(40, 30), Qt::NoButton, 0);
    Pen(right, QEvent::TabletMove, QPoint(45, 30), Qt::NoButton, 0);
    // The full log can be compared, moves included, since the pen events are made one by one by
    // hand. The last move has no plus sign: the pen hovers after its release.
    EXPECT_EQ(rightLog.log, (QStringList{"entered+", "pressed+", "moved+", "released", "moved"}));
    // Leaving proximity belongs to no widget, so the event goes to the application object, and the
    // tracker must learn of it there.
    QTabletEvent leave(QEvent::TabletLeaveProximity, &Stylus(), QPointF(), QPointF(), 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::NoButton, Qt::NoButton);
    QCoreApplication::sendEvent(qApp, &leave);
    EXPECT_EQ(rightLog.log.last(), QStringLiteral("exited"));
    EXPECT_EQ(rightLog.pointers.last().DeviceType, PointerDeviceType::Pen);
    // Pen ids lie from the pen base up to, but not including, the touch base, so an id alone tells
    // the two apart.
    EXPECT_GE(rightLog.pointers.first().PointerId, platform::PenPointerIdBase);
    EXPECT_LT(rightLog.pointers.first().PointerId, platform::TouchPointerIdBase);
}

TEST_F(PointerTrackerTest, TwoTapsOfAHandMadePenAtOnePlaceBothCount) {
    // Both taps have the same place, pressure and buttons, and nothing sets a time stamp, so
    // dropping events that look like repeats would lose the second tap. The pen stays near in
    // between, hence a single entry.
    for (int i = 0; i < 2; ++i) {
        Pen(right, QEvent::TabletPress, QPoint(30, 30), Qt::LeftButton, 0.5);
        Pen(right, QEvent::TabletRelease, QPoint(30, 30), Qt::NoButton, 0);
    }
    EXPECT_EQ(rightLog.Steps(), (QStringList{"entered+", "pressed+", "released", "pressed+", "released"}));
}

TEST_F(PointerTrackerTest, ContactsThatEndWithoutReleaseAreCanceled) {
    QTest::touchEvent(window.get(), TouchScreen()).press(0, QPoint(300, 100));
    QTouchEvent cancel(QEvent::TouchCancel, TouchScreen());
    // Sent to the native window behind the widget, since the test sequence used for the press
    // isn't used to cancel it.
    QCoreApplication::sendEvent(window->windowHandle(), &cancel);
    EXPECT_EQ(rightLog.Steps(), (QStringList{"entered+", "pressed+", "canceled", "exited"}));

    QTest::mousePress(left, Qt::LeftButton, {}, QPoint(20, 20));
    // Hiding a pressed target ends its contact just as a touch cancel does: canceled first, then
    // exited.
    left->hide();
    EXPECT_EQ(leftLog.Steps(), (QStringList{"entered", "pressed+", "canceled", "exited"}));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(20, 20));
    // Still the four words from above: the late release must not be reported for a contact that
    // was already canceled.
    EXPECT_EQ(leftLog.Steps().size(), 4);
}

TEST_F(PointerTrackerTest, MouseMadeFromAnUnhandledTouchIsNotCountedAgain) {
    // No widget here accepts touch, so Qt also sends the contact as mouse events.
    QTest::touchEvent(window.get(), TouchScreen()).press(1, QPoint(20, 20));
    QTest::touchEvent(window.get(), TouchScreen()).release(1, QPoint(20, 20));
    // Counting the mouse copy as well would add a second entry and press to this list.
    EXPECT_EQ(leftLog.Steps(), (QStringList{"entered+", "pressed+", "released", "exited"}));
}

TEST_F(PointerTrackerTest, ADestroyedTargetIsForgotten) {
    QTest::mousePress(right, Qt::LeftButton, {}, QPoint(20, 20));
    // The target dies while it holds the press. The release may then reach only the widget under
    // the pointer, which is entered first and gets a release without ever having had a press.
    delete right;
    right = nullptr;
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(leftLog.Steps(), (QStringList{"entered", "released"}));
}

} // namespace
} // namespace mq
