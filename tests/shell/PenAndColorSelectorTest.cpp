/*
 * These tests put a selector in a real window, send mouse, pen and touch input to that window, and
 * compare what the selector raises with an expected log. The fixture records both signals in one
 * vector, so a test can check their order as well as their number. Initialize can itself announce
 * a size, so tests that go on to count signals clear the log after it. The exit tests follow a
 * flag: the first leave sets it without raising anything, a mouse leave with the flag set ends the
 * choice, and a finished choice clears it.
 */
#include "shell/Controls/PenAndColorSelector.h"

#include "shell/Controls/PenSizeSlider.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabletEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mq {
namespace {

using platform::testing::TestStylus;
using platform::testing::TestTouchScreen;

using platform::testing::Device;
using platform::testing::DeviceName;

// What the selector raised, in order: a settings announcement or the end of a choice.
struct Raised {
    // Empty on the entry that marks the end of a choice, so check which kind an entry is before
    // dereferencing this.
    std::optional<PenSettingsEventArgs> Settings;
    bool Completed = false;
};

// A shown selector in a window with free room below it, listened to.
class PenAndColorSelectorTest : public ::testing::Test {
protected:
    // A failed assertion here makes the framework skip the test body, so the bodies can rely on an
    // exposed window and live connections.
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(700, 500);
        // The host is the parent and deletes the selector, so this raw pointer is good only until
        // the host is reset.
        selector = new PenAndColorSelector(host.get());
        selector->move(40, 40);
        // The host has no layout, so nothing else would give the selector its size.
        selector->resize(selector->sizeHint());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        // Outside() is a fixed point at y = 460 and the selector starts at y = 40, so it may be at
        // most 420 pixels high. A taller one could contain that point, and the exit tests would
        // then never leave it.
        ASSERT_LT(selector->geometry().bottom(), Outside().y());
        // Connected after the window is shown, so the log leaves out whatever is raised during
        // construction and showing.
        QObject::connect(selector, &PenAndColorSelector::PenSettingsChanged,
                         [this](QObject* sender, const PenSettingsEventArgs& e) {
                             EXPECT_EQ(sender, selector);
                             raised.push_back({e, false});
                         });
        QObject::connect(selector, &PenAndColorSelector::SelectionCompleted, [this](QObject* sender) {
            EXPECT_EQ(sender, selector);
            raised.push_back({std::nullopt, true});
        });
    }

    // The window goes first: what the selector raises as it dies must still find the log.
    void TearDown() override { host.reset(); }

    QWindow* Window() const { return host->windowHandle(); }
    static QPoint Outside() { return {350, 460}; }
    // The host is the top-level widget, so host coordinates are also the window coordinates that
    // the input helpers take.
    QPoint Centre(QWidget* widget) const { return widget->mapTo(host.get(), widget->rect().center()); }
    QPoint InSelector() const { return selector->mapTo(host.get(), QPoint(4, 4)); }
    QSlider* Slider() const { return selector->SizeSlider()->Slider(); }

    // Returns a list rather than one name, so that two checked buttons, or none, show up as a
    // failure.
    std::vector<QString> Checked() const {
        std::vector<QString> names;
        for (QAbstractButton* button : selector->ColorButtons()) {
            if (button->isChecked())
                names.push_back(button->objectName());
        }
        return names;
    }

    // Counts only the ends of choices, for tests where the number of size announcements before
    // them does not matter.
    int Completions() const {
        return static_cast<int>(
            std::count_if(raised.begin(), raised.end(), [](const Raised& r) { return r.Completed; }));
    }

    // The default of no buttons suits hovering and lifting; a press, or a move in contact, has to
    // pass the left button.
    void Pen(QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
        platform::testing::SendPenToWindow(Window(), type, at, buttons);
    }

    // The pointer moves from inside the selector to the free room outside it.
    void Leave(Device device) {
        switch (device) {
        case Device::Mouse:
            // The pointer must enter first, because a widget the pointer was never in gets no
            // leave event.
            QTest::mouseMove(Window(), InSelector());
            QTest::mouseMove(Window(), Outside());
            break;
        case Device::Pen:
            Pen(QEvent::TabletMove, InSelector());
            Pen(QEvent::TabletMove, Outside());
            break;
        case Device::Touch:
            // A finger drawn across and off the selector, lifted outside it.
            QTest::touchEvent(Window(), TestTouchScreen()).press(0, InSelector());
            // Each statement makes its own touch sequence, which is sent when the temporary is
            // destroyed, so press, move and release arrive as separate events.
            QTest::touchEvent(Window(), TestTouchScreen()).move(0, Outside());
            QTest::touchEvent(Window(), TestTouchScreen()).release(0, Outside());
            break;
        }
    }

    void Tap(Device device, QPoint at) {
        switch (device) {
        case Device::Mouse:
            QTest::mouseClick(Window(), Qt::LeftButton, {}, at);
            break;
        case Device::Pen:
            // The pen hovers over the point before it touches down there.
            Pen(QEvent::TabletMove, at);
            Pen(QEvent::TabletPress, at, Qt::LeftButton);
            Pen(QEvent::TabletRelease, at);
            break;
        case Device::Touch:
            QTest::touchEvent(Window(), TestTouchScreen()).press(0, at);
            QTest::touchEvent(Window(), TestTouchScreen()).release(0, at);
            break;
        }
    }

    std::unique_ptr<QWidget> host;
    PenAndColorSelector* selector = nullptr;
    // Destroyed before the host if left to member order, since members go in reverse. That is why
    // TearDown resets the host explicitly.
    std::vector<Raised> raised;
};

TEST_F(PenAndColorSelectorTest, StartsWithSixLargeColourButtonsAndNoColour) {
    ASSERT_EQ(selector->ColorButtons().size(), 6);
    QStringList names;
    for (QAbstractButton* button : selector->ColorButtons()) {
        names << button->objectName();
        EXPECT_NE(qobject_cast<QRadioButton*>(button), nullptr);
        EXPECT_GE(button->width(), 44);
        EXPECT_GE(button->height(), 44);
    }
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(names, (QStringList{"black", "blue", "red", "green", "violet", "white"}));
    // Black with zero alpha is a valid colour, different from both opaque black and a
    // default-constructed QColor.
    EXPECT_EQ(selector->CurrentColor, QColor(0, 0, 0, 0));
    EXPECT_EQ(selector->CurrentSize, 3.0);
    EXPECT_TRUE(selector->CurrentColorName.isNull());
    EXPECT_EQ(selector->SizeSlider()->PenSize(), 3.0);
    EXPECT_TRUE(Checked().empty());
    EXPECT_TRUE(raised.empty());
}

TEST_F(PenAndColorSelectorTest, InitializeStoresThePenChecksItsColourAndAnnouncesTheSliderMove) {
    // The size goes from 3 to 8, so the slider moves and one announcement follows. The name is
    // stored as given, "White", while the button is found without regard to case.
    selector->Initialize(QColor(Qt::white), "White", 8);
    EXPECT_EQ(selector->CurrentColor, QColor(Qt::white));
    EXPECT_EQ(selector->CurrentColorName, "White");
    EXPECT_EQ(selector->CurrentSize, 8.0);
    EXPECT_EQ(Slider()->value(), 8);
    EXPECT_EQ(Checked(), std::vector<QString>{"white"});
    ASSERT_EQ(raised.size(), 1u);
    // The announcement already carries the new colour and name, so Initialize has to store both
    // before it moves the slider.
    EXPECT_EQ(raised[0].Settings, (PenSettingsEventArgs{QColor(Qt::white), 8, "White"}));

    // The same size again moves nothing, so nothing is announced.
    raised.clear();
    selector->Initialize(QColor(255, 0, 0), "red", 8);
    EXPECT_EQ(Checked(), std::vector<QString>{"red"});
    // The colour did change from white to red, so this also shows that Initialize does not
    // announce a colour by itself.
    EXPECT_TRUE(raised.empty());
}

// The expected buttons are those checked after green was selected first, so "green" in a row for
// another name means that the call changed nothing.
struct SelectCase {
    const char* name;
    QString colorName;
    std::vector<QString> checked;
};

class PenAndColorSelectorSelect : public PenAndColorSelectorTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(PenAndColorSelectorSelect, SelectRadioButtonChecksOneButtonAndRaisesNothing) {
    selector->SelectRadioButton("green");
    // Values that differ from those of the buttons, so that any write to the colour or name by
    // SelectRadioButton would be seen.
    selector->CurrentColor = QColor(1, 2, 3);
    selector->CurrentColorName = "mine";
    selector->SelectRadioButton(GetParam().colorName);
    EXPECT_EQ(Checked(), GetParam().checked);
    EXPECT_EQ(selector->CurrentColor, QColor(1, 2, 3));
    EXPECT_EQ(selector->CurrentColorName, "mine");
    EXPECT_EQ(selector->CurrentSize, 3.0);
    EXPECT_TRUE(raised.empty());
}

// "BLUE" finds the blue button, while an unknown, empty or null name leaves the earlier green one
// checked instead of clearing the group.
INSTANTIATE_TEST_SUITE_P(
    PenAndColorSelector, PenAndColorSelectorSelect,
    ::testing::Values(SelectCase{"LowerCase", "violet", {"violet"}}, SelectCase{"CapitalLetters", "BLUE", {"blue"}},
                      SelectCase{"TheSameAgain", "green", {"green"}}, SelectCase{"Unknown", "orange", {"green"}},
                      SelectCase{"Empty", "", {"green"}}, SelectCase{"Null", QString(), {"green"}}),
    [](const auto& info) { return std::string(info.param.name); });

class PenAndColorSelectorByDevice : public PenAndColorSelectorTest, public ::testing::WithParamInterface<Device> {};

TEST_P(PenAndColorSelectorByDevice, AColourButtonAnnouncesTheColourWithTheSizeThenCompletes) {
    selector->Initialize(QColor(Qt::black), "black", 5);
    // Going from size 3 to 5 was announced; without this the tap's two entries would not be the
    // first in the log.
    raised.clear();
    Tap(GetParam(), Centre(selector->ColorButton("violet")));
    ASSERT_EQ(raised.size(), 2u);
    // The settings come before the completion, so a listener that acts on the end of the choice
    // has already received the new colour, along with the unchanged size 5.
    EXPECT_EQ(raised[0].Settings, (PenSettingsEventArgs{QColor(0xFF, 0x66, 0xFF), 5, "violet"}));
    EXPECT_TRUE(raised[1].Completed);
    EXPECT_EQ(selector->CurrentColor, QColor(0xFF, 0x66, 0xFF));
    EXPECT_EQ(selector->CurrentColorName, "violet");
    EXPECT_EQ(Checked(), std::vector<QString>{"violet"});
}

TEST_P(PenAndColorSelectorByDevice, ASliderMoveAnnouncesAtOnceAndItsReleaseCompletes) {
    // Size 3 is also the starting size, so nothing is announced here and the log needs no clearing
    // before the drag.
    selector->Initialize(QColor(0xFF, 0, 0), "red", 3);
    // One pixel in from either end at mid height: for a slider 200 wide, x runs from 1 to 198.
    // That is close enough to the ends for the drag to finish at the maximum.
    const QPoint from = Slider()->mapTo(host.get(), QPoint(1, Slider()->height() / 2));
    const QPoint to = Slider()->mapTo(host.get(), QPoint(Slider()->width() - 2, Slider()->height() / 2));
    switch (GetParam()) {
    case Device::Mouse:
        QTest::mousePress(Window(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Window(), to);
        // Checked while the button is still down: sizes must be announced during the drag, and the
        // choice must stay open until the release.
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ(Completions(), 0);
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, to);
        break;
    case Device::Pen:
        Pen(QEvent::TabletMove, from);
        Pen(QEvent::TabletPress, from, Qt::LeftButton);
        Pen(QEvent::TabletMove, to, Qt::LeftButton);
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ(Completions(), 0);
        Pen(QEvent::TabletRelease, to);
        break;
    case Device::Touch:
        QTest::touchEvent(Window(), TestTouchScreen()).press(0, from);
        QTest::touchEvent(Window(), TestTouchScreen()).move(0, to);
        ASSERT_FALSE(raised.empty());
        EXPECT_EQ(Completions(), 0);
        QTest::touchEvent(Window(), TestTouchScreen()).release(0, to);
        break;
    }
    ASSERT_GE(raised.size(), 2u);
    EXPECT_TRUE(raised.back().Completed);
    EXPECT_EQ(Completions(), 1);
    // The last entry is the completion, so the one before it holds the final size. Counting from
    // the back leaves open how many sizes were announced on the way.
    const PenSettingsEventArgs last = *raised[raised.size() - 2].Settings;
    EXPECT_EQ(last, (PenSettingsEventArgs{QColor(0xFF, 0, 0), double(PenSizeSlider::MaximumSize), "red"}));
    EXPECT_EQ(selector->CurrentSize, double(PenSizeSlider::MaximumSize));
}

INSTANTIATE_TEST_SUITE_P(PenAndColorSelector, PenAndColorSelectorByDevice,
                         ::testing::Values(Device::Mouse, Device::Pen, Device::Touch),
                         [](const auto& info) { return DeviceName(info.param); });

TEST_F(PenAndColorSelectorTest, ASliderPressWithoutAMoveDoesNotComplete) {
    selector->Initialize(QColor(Qt::black), "black", 10);
    raised.clear();
    QStyleOptionSlider option;
    // This fills in only general widget state such as the rectangle and palette; the range and the
    // position have to be copied by hand or the style would place the handle wrongly.
    option.initFrom(Slider());
    option.orientation = Slider()->orientation();
    option.minimum = Slider()->minimum();
    option.maximum = Slider()->maximum();
    option.sliderPosition = option.sliderValue = Slider()->value();
    // The press must land on the handle itself. On the groove it would move the handle, and that
    // would count as a size choice.
    const QRect handleRect =
        Slider()->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, Slider());
    const QPoint handle = Slider()->mapTo(host.get(), handleRect.center());
    QTest::mousePress(Window(), Qt::LeftButton, {}, handle);
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, handle);
    EXPECT_EQ(Slider()->value(), 10);
    EXPECT_EQ(Completions(), 0);
    EXPECT_TRUE(raised.empty());
}

// A colour chosen beside the page reaches the flyout without any announcement,
// and the next size choice carries that colour, not the one chosen before.
TEST_F(PenAndColorSelectorTest, AColourTakenOverSilentlyIsAnnouncedWithTheNextSize) {
    selector->Initialize(QColor(0, 0xB0, 0xF0), "blue", 4);
    raised.clear();
    // Setting the two fields raises nothing, and SelectRadioButton only moves the check mark, so
    // all three steps are needed to take over a colour in full.
    selector->CurrentColor = QColor(0xFF, 0, 0);
    selector->CurrentColorName = "red";
    selector->SelectRadioButton("red");
    EXPECT_EQ(Checked(), std::vector<QString>{"red"});
    EXPECT_TRUE(raised.empty());
    // The value changes without a press or release, so there is one announcement and no
    // completion.
    selector->SizeSlider()->Slider()->setValue(9);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].Settings, (PenSettingsEventArgs{QColor(0xFF, 0, 0), 9, "red"}));
}

TEST_F(PenAndColorSelectorTest, AColourButtonClickFromAnotherSenderGivesBlackWithoutAName) {
    selector->Initialize(QColor(0xFF, 0, 0), "red", 4);
    raised.clear();
    // Not a button, so there is no colour to take from it. The selector falls back to opaque black
    // and a null name but keeps size 4.
    QObject notAButton;
    selector->ColorButtonClicked(&notAButton);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].Settings, (PenSettingsEventArgs{QColor(Qt::black), 4, QString()}));
    // QString equality treats null and empty as the same, so the comparison above could not tell
    // them apart.
    EXPECT_TRUE(raised[0].Settings->ColorName.isNull());
    EXPECT_TRUE(raised[1].Completed);
}

TEST_F(PenAndColorSelectorTest, TheSecondMouseExitAnnouncesTheSettingsAndCompletes) {
    selector->Initialize(QColor(0, 0xB0, 0xF0), "blue", 6);
    raised.clear();
    // The first leave only sets the flag; the second finds it set, announces the current settings
    // and completes.
    Leave(Device::Mouse);
    EXPECT_TRUE(raised.empty());
    Leave(Device::Mouse);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].Settings, (PenSettingsEventArgs{QColor(0, 0xB0, 0xF0), 6, "blue"}));
    EXPECT_TRUE(raised[1].Completed);

    // That exit cleared the flag again: the cycle starts over.
    raised.clear();
    Leave(Device::Mouse);
    EXPECT_TRUE(raised.empty());
    Leave(Device::Mouse);
    EXPECT_EQ(Completions(), 1);
}

TEST_F(PenAndColorSelectorTest, MovingAmongTheButtonsInsideTheSelectorIsNoExit) {
    // Sets the flag first, so that a move between child widgets wrongly taken for an exit would
    // complete at once and show in the log.
    Leave(Device::Mouse);
    for (QAbstractButton* button : selector->ColorButtons())
        QTest::mouseMove(Window(), Centre(button));
    QTest::mouseMove(Window(), Centre(Slider()));
    QTest::mouseMove(Window(), InSelector());
    EXPECT_TRUE(raised.empty());
}

TEST_F(PenAndColorSelectorTest, AChoiceClearsTheExitFlag) {
    Leave(Device::Mouse);
    // With the flag set, the click has to clear it as it completes. Otherwise the next single
    // leave would complete a second time.
    QTest::mouseClick(Window(), Qt::LeftButton, {}, Centre(selector->ColorButton("green")));
    ASSERT_EQ(Completions(), 1);
    raised.clear();
    Leave(Device::Mouse);
    EXPECT_TRUE(raised.empty());

    // So does a finished size choice.
    const QPoint end = Slider()->mapTo(host.get(), QPoint(2, Slider()->height() / 2));
    // Two pixels from the left end is away from the handle at size 3, so the press changes the
    // size and the release has a choice to complete.
    QTest::mousePress(Window(), Qt::LeftButton, {}, end);
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, end);
    ASSERT_EQ(Completions(), 1);
    raised.clear();
    Leave(Device::Mouse);
    EXPECT_TRUE(raised.empty());
}

class PenAndColorSelectorContactExit : public PenAndColorSelectorTest, public ::testing::WithParamInterface<Device> {};

TEST_P(PenAndColorSelectorContactExit, APenOrFingerLeavingNeverClosesButArmsTheMouse) {
    // For a mouse the second of three leaves would already complete, so an empty log shows that
    // these devices do not close the selector however often they leave.
    for (int i = 0; i < 3; ++i)
        Leave(GetParam());
    EXPECT_TRUE(raised.empty());
    // A single mouse leave now completes, which it could not do unless the earlier pen or finger
    // leaves had set the flag.
    Leave(Device::Mouse);
    EXPECT_EQ(Completions(), 1);
}

INSTANTIATE_TEST_SUITE_P(PenAndColorSelector, PenAndColorSelectorContactExit,
                         ::testing::Values(Device::Pen, Device::Touch),
                         [](const auto& info) { return DeviceName(info.param); });

TEST_F(PenAndColorSelectorTest, HidingTheSelectorUnderTheMouseIsNoExit) {
    Leave(Device::Mouse);
    // The pointer has to be inside when the selector is hidden, since hiding a widget under the
    // pointer can give it a leave event. With the flag already set, counting that as an exit would
    // complete.
    QTest::mouseMove(Window(), InSelector());
    selector->hide();
    // Delivers events still waiting, so that a late leave would reach the log before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(raised.empty());
}

} // namespace
} // namespace mq
