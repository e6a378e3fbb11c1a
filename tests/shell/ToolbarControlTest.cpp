/*
 * Runs the toolbar through clicks, taps and direct calls, and checks the button states, the
 * requests sent by ToolSelected and the settings kept in Global. The fixture plays the main page:
 * it records every request and, when the mode becomes inking, asks the toolbar to turn its last
 * tool on again. One click can therefore cause a mode change, a request from that answer and then
 * the request of the button itself. Global and the build setting are shared by the whole process,
 * so they are reset around each test. The records are cleared once the toolbar is set up, so a
 * test sees only what it caused.
 */
#include "shell/Toolbar/ToolbarControl.h"

#include "book/BuildInfo.h"
#include "shell/Controls/PenAndColorSelector.h"
#include "shell/Controls/PenSizeSlider.h"
#include "shell/Global.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace mq {
namespace {

using A = DualStateButtonAction;
using T = mq::Tools;
using Style = ToolbarControl::ToolbarStyle;

// Registered on first use and shared by the taps, so a press and its release come from one device.
QPointingDevice* TouchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// One request as the main page receives it.
struct Request {
    T Tool;
    bool IsOn;
    // What it holds depends on the request: pen settings, a button action or a plain bool. The
    // tests use std::get_if, which returns null for the wrong kind instead of throwing.
    ToolParam Param;
};

// Keeps order and repeats, so comparing the result with a list also checks how many requests came.
std::vector<T> ToolsOf(const std::vector<Request>& requests) {
    std::vector<T> tools;
    for (const Request& r : requests)
        tools.push_back(r.Tool);
    return tools;
}

// A shown toolbar, initialised as the main page does, with the main page's
// answer to entering the inking mode: turning the last active tool on again.
class ToolbarControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        Global::ResetForTesting();
        BuildInfo::SetBuildForTesting(std::nullopt);
        QObject::connect(&Global::Events(), &GlobalEvents::OnModeChange, [this](const ModeChangedEventArgs& e) {
            // Noted before the tool is reactivated, so in the log a mode change stands ahead of
            // the requests it causes.
            log << QStringLiteral("mode");
            if (e.NewMode == MajorMode::InkingMode)
                toolbar->ActivateLastActiveTool();
        });
        Create();
    }

    void TearDown() override {
        QTest::mouseMove(toolbar.get(), QPoint(-60, -60));
        // The toolbar goes first, so it is no longer there when the globals it works with are
        // reset.
        toolbar.reset();
        Global::ResetForTesting();
        BuildInfo::SetBuildForTesting(std::nullopt);
    }

    // Tests call this again to get a toolbar loaded under other settings. The new one is
    // constructed before the assignment destroys the old one, and its handler is connected before
    // it is shown.
    void Create() {
        toolbar = std::make_unique<ToolbarControl>();
        toolbar->move(20, 20);
        QObject::connect(toolbar.get(), &ToolbarControl::ToolSelected,
                         [this](QObject* sender, const ToolSelectedEventEventArgs& e) {
                             EXPECT_EQ(sender, toolbar.get());
                             requests.push_back({e.Tool, e.IsOn, e.Param});
                             log << QStringLiteral("request");
                         });
        toolbar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(toolbar.get()));
        // Must follow the showing of the toolbar: loading turns the buttons off, and this call
        // then turns on the button of the last tool.
        toolbar->InitTool();
        // Drops the announcement that InitTool() has just made, so that the first entry in a test
        // is its own.
        requests.clear();
        log.clear();
    }

    ToolbarImageButton* Button(T tool) const { return toolbar->GetButton(tool); }

    void Click(T tool) { Click(Button(tool)); }
    // Through the window, as the window system delivers a click: the window
    // sees it first, then the widget under it (or the popup open by then).
    void Click(ToolbarImageButton* button) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(button, nullptr);
        QWindow* window = toolbar->windowHandle();
        // The toolbar has no parent, so its coordinates are also those of its window.
        const QPoint at = button->mapTo(toolbar.get(), button->rect().center());
        QTest::mouseMove(window, at);
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }
    // Like Click(), but as a finger: each of the two statements sends one touch event as it ends.
    void Tap(ToolbarImageButton* button) {
        const QPoint at = button->mapTo(toolbar.get(), button->rect().center());
        QTest::touchEvent(toolbar.get(), TouchScreen()).press(0, at);
        QTest::touchEvent(toolbar.get(), TouchScreen()).release(0, at);
    }

    // The pen, eraser and laser buttons that are on.
    std::vector<T> InkingToolsOn() const {
        std::vector<T> on;
        for (ToolbarImageButton* b : {toolbar->PenButton(), toolbar->EraserButton(), toolbar->LaserButton()})
            if (b->IsOn())
                on.push_back(b->Tool());
        return on;
    }
    // Covers more than InkingToolsOn(): the highlighter, the lasso and the image editor are
    // exclusive too. The result is in panel order, and a correct toolbar gives at most one entry.
    std::vector<T> ExclusiveOn() const {
        std::vector<T> on;
        for (ToolbarImageButton* b : toolbar->GetButtons())
            if (b->IsExclusive() && b->IsOn())
                on.push_back(b->Tool());
        return on;
    }

    std::unique_ptr<ToolbarControl> toolbar;
    std::vector<Request> requests;
    QStringList log;
};

TEST_F(ToolbarControlTest, HasTheFourteenButtonsWithTheirTypes) {
    struct Expected {
        T tool;
        ButtonType type;
        bool exclusive;
    };
    // The rows are in panel order, since row i is compared with button i. Moving a button in the
    // panel means moving its row.
    const Expected expected[] = {
        {T::Pen, ButtonType::OnOnly, true},
        {T::Highlighter, ButtonType::OnOnly, true},
        {T::StrokeEraser, ButtonType::OnOnly, true},
        {T::Laser, ButtonType::OnOnly, true},
        {T::Lasso, ButtonType::OnOnly, true},
        {T::Ruler, ButtonType::OnOff, false},
        {T::Protractor, ButtonType::OnOff, false},
        {T::InkToShape, ButtonType::OnOff, false},
        {T::TouchDrawing, ButtonType::OnOff, false},
        {T::ImageEditorMode, ButtonType::OnOnly, true},
        {T::InsertNewPage, ButtonType::PressedOnly, false},
        {T::TakeScreenShot, ButtonType::PressedOnly, false},
        {T::Undo, ButtonType::PressedOnly, false},
        {T::Redo, ButtonType::PressedOnly, false},
    };
    const QList<ToolbarImageButton*> buttons = toolbar->GetButtons();
    ASSERT_EQ(buttons.size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(buttons[i]->Tool(), expected[i].tool) << i;
        EXPECT_EQ(buttons[i]->ButtonAction(), expected[i].type) << i;
        EXPECT_EQ(buttons[i]->IsExclusive(), expected[i].exclusive) << i;
        EXPECT_EQ(buttons[i]->size(), QSize(54, 54)) << i;
        // Fails only when a button has neither an off picture nor a source to load one from;
        // either is enough.
        EXPECT_FALSE(buttons[i]->OffPicture().isNull() && buttons[i]->OffImageSource().isEmpty()) << i;
        EXPECT_FALSE(buttons[i]->toolTip().isEmpty()) << i;
    }
    EXPECT_EQ(toolbar->PenButton()->Tool(), T::Pen);
    EXPECT_EQ(toolbar->EraserButton()->Tool(), T::StrokeEraser);
    EXPECT_EQ(toolbar->LaserButton()->Tool(), T::Laser);
    EXPECT_EQ(toolbar->RulerButton()->Tool(), T::Ruler);
    EXPECT_EQ(toolbar->ProtractorButton()->Tool(), T::Protractor);
    // A tool without a button gives null, so callers of GetButton() must check before use.
    EXPECT_EQ(toolbar->GetButton(T::DeletePage), nullptr);
}

TEST_F(ToolbarControlTest, InitialisationTurnsThePenOnAndAnnouncesItsSettings) {
    Global::DefaultPen = PenRecord{QColor(255, 0, 0), QStringLiteral("red"), 5};
    // The second call picks up the pen set just above; the fixture's own call ran with the
    // defaults.
    toolbar->InitTool();
    EXPECT_EQ(InkingToolsOn(), (std::vector<T>{T::Pen}));
    EXPECT_EQ(toolbar->LastActiveButton(), toolbar->PenButton());
    EXPECT_EQ(toolbar->PenButton()->OnImageSource(), QStringLiteral("/images/red-on.png"));
    ASSERT_FALSE(requests.empty());
    // Only the last request is looked at, because initialisation may send others before it.
    const Request& last = requests.back();
    // The pen announces itself as PenSize with its full settings, not as Pen. The tests below rely
    // on this too.
    EXPECT_EQ(last.Tool, T::PenSize);
    EXPECT_TRUE(last.IsOn);
    const auto* pen = std::get_if<PenSettingsEventArgs>(&last.Param);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->ColorName, QStringLiteral("red"));
    EXPECT_EQ(pen->Size, 5);
    EXPECT_EQ(toolbar->PenSettings()->CurrentColorName, QStringLiteral("red"));
}

// The remembered tool, and the button expected to be on for it.
struct LastToolCase {
    LastActiveToolName last;
    T expected;
};

class ToolbarLastToolTest : public ToolbarControlTest, public ::testing::WithParamInterface<LastToolCase> {};

TEST_P(ToolbarLastToolTest, InitialisationAndReactivationPickTheButtonOfTheLastTool) {
    Global::LastActiveTool = GetParam().last;
    toolbar->InitTool();
    EXPECT_EQ(InkingToolsOn(), (std::vector<T>{GetParam().expected}));
    ASSERT_FALSE(requests.empty());
    // Example: Pen2 expects the Pen button and a PenSize request with pen settings, while Laser
    // expects a Laser request that holds just true.
    const T announced = GetParam().expected == T::Pen ? T::PenSize : GetParam().expected;
    EXPECT_EQ(requests.back().Tool, announced);
    if (announced != T::PenSize) {
        ASSERT_NE(std::get_if<bool>(&requests.back().Param), nullptr);
        EXPECT_TRUE(*std::get_if<bool>(&requests.back().Param));
    }
    requests.clear();
    toolbar->ActivateLastActiveTool();
    EXPECT_EQ(InkingToolsOn(), (std::vector<T>{GetParam().expected}));
    // Reactivation must announce exactly once, even though the button is already on and nothing
    // seems to change.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.back().Tool, announced);
}

// None and both pen names lead to the one pen button, so the pen is also the answer when no tool
// was used yet.
INSTANTIATE_TEST_SUITE_P(LastTools, ToolbarLastToolTest,
                         ::testing::Values(LastToolCase{LastActiveToolName::None, T::Pen},
                                           LastToolCase{LastActiveToolName::Pen1, T::Pen},
                                           LastToolCase{LastActiveToolName::Pen2, T::Pen},
                                           LastToolCase{LastActiveToolName::Laser, T::Laser},
                                           LastToolCase{LastActiveToolName::Eraser, T::StrokeEraser}));

TEST_F(ToolbarControlTest, PressingTheRulerTurnsTheProtractorOffWithoutAskingForIt) {
    Click(T::Protractor);
    ASSERT_TRUE(toolbar->ProtractorButton()->IsOn());
    requests.clear();
    Click(T::Ruler);
    EXPECT_FALSE(toolbar->ProtractorButton()->IsOn());
    EXPECT_TRUE(toolbar->RulerButton()->IsOn());
    // Exactly one request: the protractor goes off without a request of its own, so the receiver
    // has to conclude that from the ruler's.
    ASSERT_EQ(ToolsOf(requests), (std::vector<T>{T::Ruler}));
    EXPECT_TRUE(requests[0].IsOn);
    ASSERT_NE(std::get_if<ButtonActionEventArgs>(&requests[0].Param), nullptr);
    EXPECT_EQ(std::get_if<ButtonActionEventArgs>(&requests[0].Param)->Action, A::ClickedOn);

    // The same rule the other way round, as each of the two must turn the other off.
    requests.clear();
    Click(T::Protractor);
    EXPECT_FALSE(toolbar->RulerButton()->IsOn());
    EXPECT_EQ(ToolsOf(requests), (std::vector<T>{T::Protractor}));
}

TEST_F(ToolbarControlTest, TheEraserInTheImageEditingModeEntersInkingFirst) {
    Global::SetMajorMode(MajorMode::ImageEditingMode);
    toolbar->TurnOnTool(T::ImageEditorMode);
    // Cleared only after the mode is set, because setting it already writes a "mode" entry.
    log.clear();
    requests.clear();
    Tap(toolbar->EraserButton());
    // The mode change turns the pen on again and announces it; then the eraser is asked for.
    EXPECT_EQ(log, (QStringList{"mode", "request", "request"}));
    EXPECT_EQ(ToolsOf(requests), (std::vector<T>{T::PenSize, T::StrokeEraser}));
    EXPECT_TRUE(requests.back().IsOn);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    // The pen was turned on for a moment by the fixture's answer, so the eraser must turn it off
    // again after the mode change and not before.
    EXPECT_EQ(ExclusiveOn(), (std::vector<T>{T::StrokeEraser}));
    EXPECT_EQ(Global::LastActiveTool, LastActiveToolName::Eraser);
}

TEST_F(ToolbarControlTest, ThePenFromAnotherModeEndsWithOnlyThePenOn) {
    // Makes the laser the last tool, so the coming mode change brings back the laser and not the
    // pen.
    Click(T::Laser);
    Global::SetMajorMode(MajorMode::PageManipulationMode);
    toolbar->TurnOff(T::Pen);
    requests.clear();
    Click(toolbar->PenButton());
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    EXPECT_EQ(ExclusiveOn(), (std::vector<T>{T::Pen}));
    // The click first enters inking mode, where the fixture's answer announces the laser; then the
    // pen announces itself and turns the laser off. Handling the press before the mode change
    // would leave the laser on.
    EXPECT_EQ(ToolsOf(requests), (std::vector<T>{T::Laser, T::PenSize}));
    EXPECT_EQ(Global::LastActiveTool, LastActiveToolName::Pen1);
}

TEST_F(ToolbarControlTest, ASecondPenPressOpensTheFlyoutAndRequestsNothing) {
    // The pen is on from the set-up, so the next click counts as a second press.
    ASSERT_TRUE(toolbar->PenButton()->IsOn());
    Click(toolbar->PenButton());
    // Shown, not run: the click has returned, and the flyout opens once the
    // press that asked for it is over, and stays open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar->IsPenFlyoutOpen(); }, 2000));
    // Gives pending events time to arrive, since a leftover of the click could close the popup
    // again.
    QTest::qWait(50);
    EXPECT_TRUE(toolbar->IsPenFlyoutOpen());
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(QApplication::activePopupWidget(), toolbar->PenFlyout());
    // An open popup would catch input meant for other widgets, so it is closed before the test
    // ends.
    toolbar->PenFlyout()->hide();
}

TEST_F(ToolbarControlTest, AColourChosenInTheFlyoutTakesEffect) {
    // With the eraser on, the first pen click only turns the pen on; the second one opens the
    // flyout.
    Click(T::StrokeEraser);
    Click(toolbar->PenButton());
    Click(toolbar->PenButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar->IsPenFlyoutOpen(); }, 2000));
    requests.clear();
    ColorRadioButton* red = toolbar->PenSettings()->ColorButton(QStringLiteral("red"));
    ASSERT_NE(red, nullptr);
    QTest::mouseClick(red, Qt::LeftButton);
    EXPECT_FALSE(toolbar->IsPenFlyoutOpen());
    // One choice makes one request, and the flyout has closed by itself by then.
    ASSERT_EQ(ToolsOf(requests), (std::vector<T>{T::PenSize}));
    const auto* pen = std::get_if<PenSettingsEventArgs>(&requests[0].Param);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->ColorName, QStringLiteral("red"));
    EXPECT_EQ(pen->Color, QColor(255, 0, 0));
    EXPECT_EQ(Global::DefaultPen.ColorName, QStringLiteral("red"));
    EXPECT_EQ(Global::DefaultPen.Color, QColor(255, 0, 0));
    EXPECT_EQ(toolbar->PenButton()->OnImageSource(), QStringLiteral("/images/red-on.png"));
    EXPECT_EQ(toolbar->PenButton()->OffImageSource(), QStringLiteral("/images/red-off.png"));
    EXPECT_EQ(Global::LastActiveTool, LastActiveToolName::Pen1);

    // Going back to the pen later announces the colour chosen, not the old one.
    Click(T::Laser);
    requests.clear();
    Click(toolbar->PenButton());
    ASSERT_EQ(ToolsOf(requests), (std::vector<T>{T::PenSize}));
    EXPECT_EQ(std::get_if<PenSettingsEventArgs>(&requests[0].Param)->ColorName, QStringLiteral("red"));
}

TEST_F(ToolbarControlTest, ASizeChangeInTheFlyoutSetsThePenSizeAndKeepsItsColour) {
    requests.clear();
    // Set directly on the slider with the flyout closed, so the settings take effect without it
    // ever being shown.
    toolbar->PenSettings()->SizeSlider()->SetPenSize(9);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Tool, T::PenSize);
    EXPECT_EQ(Global::DefaultPen.Size, 9);
    // Black is the default colour after the reset, so a size change must leave it alone.
    EXPECT_EQ(Global::DefaultPen.ColorName, QStringLiteral("black"));
}

TEST_F(ToolbarControlTest, ASidePickerColourIsShownAndLaterAnnouncedByTheFlyout) {
    // What the main page does for a colour picked at the side.
    toolbar->SetPenButtonColor(QStringLiteral("Green"));
    // The size is carried over from the old record, as a side picker changes only the colour.
    Global::DefaultPen = PenRecord{QColor(0, 176, 80), QStringLiteral("green"), Global::DefaultPen.Size};
    toolbar->TurnOnTool(T::Pen);
    EXPECT_EQ(toolbar->PenSettings()->CurrentColorName, QStringLiteral("green"));
    EXPECT_TRUE(toolbar->PenSettings()->ColorButton(QStringLiteral("green"))->isChecked());
    EXPECT_TRUE(requests.empty()) << "keeping the flyout in step announces nothing";
    // Asks for an announcement by hand, to show that the flyout now holds the green colour and not
    // the one it began with.
    toolbar->PenSettings()->NotifySettingsChange();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(std::get_if<PenSettingsEventArgs>(&requests.back().Param)->Color, QColor(0, 176, 80));
}

TEST_F(ToolbarControlTest, AColourChoiceMakesThePenTheToolTheInkingModeBringsBack) {
    Click(T::Laser);
    ASSERT_EQ(Global::LastActiveTool, LastActiveToolName::Laser);
    // The main page's answer to a side picker: pen colour, then the pen turned on.
    toolbar->SetPenButtonColor(QStringLiteral("blue"));
    toolbar->TurnOnTool(T::Pen);
    // Turning the pen on by call must also update the remembered tool. If it stayed at the laser,
    // the round trip through the lasso mode below would bring the laser back.
    EXPECT_EQ(Global::LastActiveTool, LastActiveToolName::Pen1);
    EXPECT_EQ(ExclusiveOn(), (std::vector<T>{T::Pen}));
    Global::SetMajorMode(MajorMode::LassoMode);
    // Only this second change triggers the fixture's answer, since it reacts to the inking mode
    // alone.
    Global::SetMajorMode(MajorMode::InkingMode);
    EXPECT_EQ(ExclusiveOn(), (std::vector<T>{T::Pen}));
}

TEST_F(ToolbarControlTest, ReactivationLeavesExactlyOneInkingToolOn) {
    Click(T::StrokeEraser);
    toolbar->TurnOnTool(T::Laser);
    // Sets the button directly, past the toolbar's own rule, so that pen and laser are both on.
    // Reactivation has to clear up this state and keep the laser, the tool turned on last.
    toolbar->PenButton()->SetIsOn(true);
    Global::SetMajorMode(MajorMode::ImageEditingMode);
    Global::SetMajorMode(MajorMode::InkingMode);
    EXPECT_EQ(InkingToolsOn(), (std::vector<T>{T::Laser}));
    EXPECT_EQ(ExclusiveOn(), (std::vector<T>{T::Laser}));
}

TEST_F(ToolbarControlTest, SetPenButtonColorUsesTheColourTableInAnyCase) {
    toolbar->SetPenButtonColor(QStringLiteral("Red"));
    EXPECT_EQ(toolbar->PenButton()->OnImageSource(), QStringLiteral("/images/red-on.png"));
    EXPECT_EQ(toolbar->PenButton()->OffImageSource(), QStringLiteral("/images/red-off.png"));
    // The pen has no separate picture source for its disabled state.
    EXPECT_TRUE(toolbar->PenButton()->DisabledImageSource().isEmpty());
    // The sources change at once, but the pictures are ready only later. The spy still catches the
    // signal although it is made after the call, as the event loop hasn't run in between.
    QSignalSpy pictures(toolbar->PenButton(), &ToolbarImageButton::PicturesChanged);
    ASSERT_TRUE(pictures.wait(2000));
    EXPECT_EQ(toolbar->PenButton()->ShownPicture(), toolbar->PenButton()->OnPicture());

    // A name outside the table keeps the pictures and the flyout's colour.
    toolbar->SetPenButtonColor(QStringLiteral("orange"));
    // An empty name is treated like an unknown one.
    toolbar->SetPenButtonColor(QString());
    EXPECT_EQ(toolbar->PenButton()->OnImageSource(), QStringLiteral("/images/red-on.png"));
    EXPECT_EQ(toolbar->PenSettings()->CurrentColorName, QStringLiteral("red"));
    // Initialisation reads the name from here, so an unknown stored name must not change the
    // picture either.
    Global::DefaultPen.ColorName = QStringLiteral("orange");
    toolbar->InitTool();
    EXPECT_EQ(toolbar->PenButton()->OnImageSource(), QStringLiteral("/images/red-on.png"));
}

TEST_F(ToolbarControlTest, TakeScreenShotIsRequestedOnAndShownOffAtOnce) {
    QTest::mouseMove(Button(T::TakeScreenShot));
    // Press and release are sent separately, not with Click(), because the request has to come on
    // the press already.
    QTest::mousePress(Button(T::TakeScreenShot), Qt::LeftButton);
    ASSERT_EQ(ToolsOf(requests), (std::vector<T>{T::TakeScreenShot}));
    EXPECT_TRUE(requests[0].IsOn);
    // The request says on while the button shows off: it asks for one action and has no state to
    // keep.
    EXPECT_FALSE(Button(T::TakeScreenShot)->IsOn());
    QTest::mouseRelease(Button(T::TakeScreenShot), Qt::LeftButton);
    EXPECT_FALSE(Button(T::TakeScreenShot)->IsOn());
}

// One tool and what two presses of it should report: actions[i] and isOn[i] belong to request i,
// so both lists need the same length.
struct PassCase {
    T tool;
    std::vector<A> actions;
    std::vector<bool> isOn;
};

class ToolbarPassTest : public ToolbarControlTest, public ::testing::WithParamInterface<PassCase> {};

// The other buttons pass their presses on unchanged, two presses each.
TEST_P(ToolbarPassTest, PressesArePassedOn) {
    Click(GetParam().tool);
    Click(GetParam().tool);
    // Has to be fatal, as the loop uses the index of a request to read the expected lists.
    ASSERT_EQ(requests.size(), GetParam().actions.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].Tool, GetParam().tool);
        EXPECT_EQ(requests[i].IsOn, GetParam().isOn[i]);
        const auto* press = std::get_if<ButtonActionEventArgs>(&requests[i].Param);
        ASSERT_NE(press, nullptr);
        EXPECT_EQ(press->Action, GetParam().actions[i]);
    }
}

// Three patterns show here. Press-only buttons report PressedOff with isOn true each time. On/off
// buttons alternate: InkToShape starts off, so it gives on, then off, while TouchDrawing starts on
// and gives off, then on. On-only buttons stay on, and their second press reports
// ClickedAlreadyOn.
INSTANTIATE_TEST_SUITE_P(Buttons, ToolbarPassTest,
                         ::testing::Values(PassCase{T::Undo, {A::PressedOff, A::PressedOff}, {true, true}},
                                           PassCase{T::Redo, {A::PressedOff, A::PressedOff}, {true, true}},
                                           PassCase{T::InsertNewPage, {A::PressedOff, A::PressedOff}, {true, true}},
                                           PassCase{T::InkToShape, {A::ClickedOn, A::ClickedOff}, {true, false}},
                                           PassCase{T::TouchDrawing, {A::ClickedOff, A::ClickedOn}, {false, true}},
                                           PassCase{T::Highlighter, {A::ClickedOn, A::ClickedAlreadyOn}, {true, true}},
                                           PassCase{T::Lasso, {A::ClickedOn, A::ClickedAlreadyOn}, {true, true}},
                                           PassCase{
                                               T::ImageEditorMode, {A::ClickedOn, A::ClickedAlreadyOn}, {true, true}}));

TEST_F(ToolbarControlTest, SwitchButtonsShowWhatTheySwitch) {
    // These are the defaults after the reset; the order of TouchDrawing's presses in the table
    // above depends on them.
    EXPECT_TRUE(Button(T::TouchDrawing)->IsOn());
    EXPECT_FALSE(Button(T::InkToShape)->IsOn());
    Global::TouchDrawingEnabled = false;
    Global::InkToShapeEnabled = true;
    // The flags are set directly, and the buttons are read only after initialisation has run
    // again.
    toolbar->InitTool();
    EXPECT_FALSE(Button(T::TouchDrawing)->IsOn());
    EXPECT_TRUE(Button(T::InkToShape)->IsOn());
}

TEST_F(ToolbarControlTest, ExclusiveToolsTurnEachOtherOff) {
    Click(T::Lasso);
    EXPECT_EQ(ExclusiveOn(), (std::vector<T>{T::Lasso}));
    Click(T::Highlighter);
    EXPECT_EQ(ExclusiveOn(), (std::vector<T>{T::Highlighter}));
    Click(T::StrokeEraser);
    EXPECT_EQ(ExclusiveOn(), (std::vector<T>{T::StrokeEraser}));
    // The ruler is pressed last to show that it joins the current tool and doesn't replace it.
    Click(T::Ruler);
    EXPECT_EQ(ExclusiveOn(), (std::vector<T>{T::StrokeEraser})) << "the ruler is no exclusive tool";
    EXPECT_TRUE(toolbar->RulerButton()->IsOn());
}

TEST_F(ToolbarControlTest, AHiddenToolStaysCollapsedWhateverTheStyle) {
    toolbar->HideTool(T::TouchDrawing);
    // This tool has no button here, yet it is remembered as hidden, in the order of the calls.
    toolbar->HideTool(T::DeletePage);
    EXPECT_EQ(toolbar->HiddenTools(), (QList<T>{T::TouchDrawing, T::DeletePage}));
    for (Style style : {Style::Fullscreen, Style::ScreenAnnotation, Style::Standard}) {
        toolbar->SetToolbarStyle(style);
        EXPECT_FALSE(Button(T::TouchDrawing)->isVisible());
        // Undo is the control: it stays visible in all three styles, so the check above can't pass
        // just because everything is hidden.
        EXPECT_TRUE(Button(T::Undo)->isVisible());
    }
}

TEST_F(ToolbarControlTest, TwoButtonsWithOneToolAreBothTurnedOnAndOff) {
    ToolbarImageButton* second = Button(T::InkToShape);
    // Gives the InkToShape button the ruler's tool, so two buttons now answer to one tool. It
    // stands after the ruler in the panel, which is why the lookup returns it.
    second->SetTool(T::Ruler);
    EXPECT_EQ(toolbar->GetButton(T::Ruler), second) << "the later one in panel order";
    // Works on every button with this tool, not just on the one that GetButton() finds.
    toolbar->TurnOnTool(T::Ruler);
    EXPECT_TRUE(second->IsOn());
    EXPECT_TRUE(toolbar->RulerButton()->IsOn());
    toolbar->TurnOff(T::Ruler);
    EXPECT_FALSE(second->IsOn());
    EXPECT_FALSE(toolbar->RulerButton()->IsOn());
    // Turning tools on and off by call changes only the buttons; requests come from presses.
    EXPECT_TRUE(requests.empty());
}

TEST_F(ToolbarControlTest, OnTheAnniversaryBuildTheProtractorIsCollapsedWhenTheToolbarLoads) {
    BuildInfo::SetBuildForTesting(Build::Anniversary);
    toolbar->ProtractorButton()->SetButtonVisibility(ToolbarButtonVisibility::All);
    // The build counts when a toolbar loads, so it is set first and a new toolbar is made after
    // it.
    Create();
    EXPECT_FALSE(toolbar->ProtractorButton()->isVisible());
    BuildInfo::SetBuildForTesting(Build::Creators);
    // Loads once more under the later build, to show that the protractor is collapsed only because
    // of the build.
    Create();
    EXPECT_TRUE(toolbar->ProtractorButton()->isVisible());
}

TEST_F(ToolbarControlTest, LoadingTurnsEveryButtonOffButThePageButtons) {
    auto fresh = std::make_unique<ToolbarControl>();
    // None of the fourteen buttons is a page button, so one is turned into such a button for this
    // test.
    fresh->GetButton(T::Redo)->SetTool(T::NextPage);
    for (ToolbarImageButton* b : fresh->GetButtons())
        b->SetIsOn(true);
    // Showing loads the toolbar at once, with no waiting. InitTool() isn't called, since it would
    // turn the pen on again and hide the effect.
    fresh->show();
    for (ToolbarImageButton* b : fresh->GetButtons())
        EXPECT_EQ(b->IsOn(), b->Tool() == T::NextPage);
}

TEST_F(ToolbarControlTest, DisplayStyleAppliesOnlyAChange) {
    toolbar->HideTool(T::Redo);
    // Shows the button behind the toolbar's back. If the styles were applied again, this would
    // reveal it.
    Button(T::Redo)->setVisible(true);
    toolbar->SetDisplayStyle(Style::Standard);
    EXPECT_TRUE(Button(T::Redo)->isVisible()) << "the same style again changes nothing";
    toolbar->SetDisplayStyle(Style::ScreenAnnotation);
    EXPECT_EQ(toolbar->DisplayStyle(), Style::ScreenAnnotation);
    // This proves that the new style was really applied, so the next check isn't about a call that
    // did nothing.
    EXPECT_FALSE(Button(T::TakeScreenShot)->isVisible());
    EXPECT_TRUE(Button(T::Redo)->isVisible()) << "a hidden tool is not touched by styles";
}

// A style, the visibility given to one button, and whether that button should then be seen.
struct StyleCase {
    Style style;
    ToolbarButtonVisibility visibility;
    bool visible;
};

class ToolbarStyleTest : public ToolbarControlTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(ToolbarStyleTest, ButtonsAreShownByStyle) {
    ToolbarImageButton* button = Button(T::Undo);
    button->SetButtonVisibility(GetParam().visibility);
    // Must come after the visibility is set. SetDisplayStyle() wouldn't do for the Standard rows,
    // as it ignores the style already in force.
    toolbar->SetToolbarStyle(GetParam().style);
    EXPECT_EQ(button->isVisible(), GetParam().visible);
}

using V = ToolbarButtonVisibility;
// A button shows when its visibility includes the style: StandardAndFullscreen is seen in Standard
// and Fullscreen but not in ScreenAnnotation. The last two rows use a value outside the three
// styles, for which even buttons limited to one style are shown.
INSTANTIATE_TEST_SUITE_P(Styles, ToolbarStyleTest,
                         ::testing::Values(StyleCase{Style::Standard, V::All, true},
                                           StyleCase{Style::Standard, V::StandardAndFullscreen, true},
                                           StyleCase{Style::Standard, V::Fullscreen, false},
                                           StyleCase{Style::Standard, V::ScreenAnnotation, false},
                                           StyleCase{Style::Standard, V::FullscreenAndScreenAnnotation, false},
                                           StyleCase{Style::Fullscreen, V::All, true},
                                           StyleCase{Style::Fullscreen, V::StandardAndFullscreen, true},
                                           StyleCase{Style::Fullscreen, V::Fullscreen, true},
                                           StyleCase{Style::Fullscreen, V::ScreenAnnotation, false},
                                           StyleCase{Style::Fullscreen, V::FullscreenAndScreenAnnotation, true},
                                           StyleCase{Style::ScreenAnnotation, V::All, true},
                                           StyleCase{Style::ScreenAnnotation, V::StandardAndFullscreen, false},
                                           StyleCase{Style::ScreenAnnotation, V::Fullscreen, false},
                                           StyleCase{Style::ScreenAnnotation, V::ScreenAnnotation, true},
                                           StyleCase{Style::ScreenAnnotation, V::FullscreenAndScreenAnnotation, true},
                                           StyleCase{static_cast<Style>(9), V::Fullscreen, true},
                                           StyleCase{static_cast<Style>(9), V::ScreenAnnotation, true}));

TEST_F(ToolbarControlTest, SetSizesSizesEveryButton) {
    // The fraction is cut off, not rounded: 72.8 gives 72, where rounding would give 73.
    toolbar->SetSizes(72.8);
    for (ToolbarImageButton* b : toolbar->GetButtons())
        EXPECT_EQ(b->size(), QSize(72, 72));
    // Not a number can't be turned into a pixel size, so the buttons fall back to 54, the size
    // they start with.
    toolbar->SetSizes(std::numeric_limits<double>::quiet_NaN());
    for (ToolbarImageButton* b : toolbar->GetButtons())
        EXPECT_EQ(b->size(), QSize(54, 54));
}

TEST_F(ToolbarControlTest, ASenderThatIsNoButtonIsIgnored) {
    QObject stranger;
    // Starts outside the inking mode, so that a switch into it can be noticed.
    Global::SetMajorMode(MajorMode::LassoMode);
    log.clear();
    toolbar->Button_OnOnAction(&stranger, ButtonActionEventArgs{A::ClickedOn});
    // Neither a mode change nor a request: the general handler gives up before doing anything.
    EXPECT_TRUE(log.isEmpty());
    // The action says the pen is already on, which for a real button opens the flyout. Here the
    // mode is still switched, but without a button the flyout stays closed.
    toolbar->PenButton_OnOnAction(&stranger, ButtonActionEventArgs{A::ClickedAlreadyOn});
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode) << "the pen still forces the inking mode";
    EXPECT_FALSE(toolbar->IsPenFlyoutOpen());
}

} // namespace
} // namespace mq
