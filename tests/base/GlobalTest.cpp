/*
 * Pins down the process-wide mode and settings kept in Global's static members, the mode-change
 * event sent through Global::Events(), and how a ToolParam yields an on state. Because the state
 * is shared by the whole process, a reset hook puts it back, and the tests count on InkingMode as
 * the starting mode. Handlers are lambdas that write to locals of the test, so a connection must
 * not be triggered after those locals are gone.
 */
#include "shell/Global.h"

#include "shell/Toolbar/ToolSelectedEventEventArgs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace mq {
namespace {

// The constructor of the one namespace-scope object registers the hook during static
// initialisation, so no test has to ask for the reset itself.
struct ResetGlobal {
    ResetGlobal() {
        testing::AddResetHook([] { Global::ResetForTesting(); });
    }
} resetGlobal;

// Pairs the event's contents with the mode Global reported while the handler ran, which shows
// whether storing comes before or after raising.
struct Seen {
    ModeChangedEventArgs args;
    MajorMode storedDuringEvent;
};

TEST(Global, StartsWithItsInitialValues) {
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    EXPECT_EQ(Global::PageWidth, 1920);
    EXPECT_EQ(Global::PageHeight, 1080);
    EXPECT_EQ(Global::NewNoteWidth, 250);
    EXPECT_EQ(Global::NewAvItemWidth, 600);
    EXPECT_EQ(Global::NewAvItemHeight, 400);
    EXPECT_DOUBLE_EQ(Global::ThumbnailScale, 0.3);
    EXPECT_EQ(Global::FileExtension, ".mq");
    EXPECT_TRUE(Global::TouchDrawingEnabled);
    EXPECT_FALSE(Global::InkToShapeEnabled);
    EXPECT_EQ(Global::DefaultPen, (PenRecord{QColor(0, 0, 0), "black", 3.0}));
}

// The new mode is stored after the handlers have run: during the change to LassoMode the event
// says LassoMode while GetMajorMode still answers InkingMode. A handler that needs the new mode
// must take it from the event.
TEST(Global, HandlersReadThePreviousModeAndTheEventCarriesBoth) {
    std::vector<Seen> seen;
    std::vector<int> order;
    QObject::connect(&Global::Events(), &GlobalEvents::OnModeChange, [&](const ModeChangedEventArgs& a) {
        seen.push_back({a, Global::GetMajorMode()});
        order.push_back(1);
    });
    QObject::connect(&Global::Events(), &GlobalEvents::OnModeChange,
                     [&](const ModeChangedEventArgs&) { order.push_back(2); });

    Global::ChangeMajorMode(MajorMode::LassoMode);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].args.NewMode, MajorMode::LassoMode);
    EXPECT_EQ(seen[0].args.PreviousMode, MajorMode::InkingMode);
    EXPECT_EQ(seen[0].storedDuringEvent, MajorMode::InkingMode);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::LassoMode);
    EXPECT_EQ(order, (std::vector<int>{1, 2})); // subscription order
}

// ChangeMajorMode compares with the current mode first; SetMajorMode does not, so setting
// InkingMode over InkingMode still raises once.
TEST(Global, SettingTheCurrentModeRaisesNothingButSetMajorModeAlwaysRaises) {
    int raised = 0;
    QObject::connect(&Global::Events(), &GlobalEvents::OnModeChange, [&](const ModeChangedEventArgs&) { ++raised; });
    Global::ChangeMajorMode(MajorMode::InkingMode);
    EXPECT_EQ(raised, 0);
    Global::SetMajorMode(MajorMode::InkingMode);
    EXPECT_EQ(raised, 1);
}

TEST(Global, SetMajorModeWithoutSubscribersOnlyStores) {
    Global::SetMajorMode(MajorMode::PageManipulationMode);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::PageManipulationMode);
}

TEST(Global, SwitchToImageEditingModeCheckedFollowsModeAndTouchSetting) {
    struct Case {
        MajorMode from;
        InkingSubMode sub;
        MajorMode expected;
        bool raises;
    };
    // ImageEditingMode stays as it is without an event. With touch disabled, InkingMode also stays
    // and PageManipulationMode falls back to InkingMode; the remaining rows end in
    // ImageEditingMode.
    const Case cases[] = {
        {MajorMode::InkingMode, InkingSubMode::TouchDisabled, MajorMode::InkingMode, false},
        {MajorMode::InkingMode, InkingSubMode::AllDevices, MajorMode::ImageEditingMode, true},
        {MajorMode::PageManipulationMode, InkingSubMode::TouchDisabled, MajorMode::InkingMode, true},
        {MajorMode::PageManipulationMode, InkingSubMode::AllDevices, MajorMode::ImageEditingMode, true},
        {MajorMode::ImageEditingMode, InkingSubMode::AllDevices, MajorMode::ImageEditingMode, false},
        {MajorMode::ImageEditingMode, InkingSubMode::TouchDisabled, MajorMode::ImageEditingMode, false},
        {MajorMode::LassoMode, InkingSubMode::TouchDisabled, MajorMode::ImageEditingMode, true},
        {MajorMode::LassoMode, InkingSubMode::AllDevices, MajorMode::ImageEditingMode, true},
    };
    for (const Case& c : cases) {
        // Drops the previous row's handler, whose captured counter has gone out of scope, before
        // the next line raises an event.
        Global::ResetForTesting();
        // Done before connecting, so this preparatory change is not counted in raised.
        Global::SetMajorMode(c.from);
        Global::InkingSubMode = c.sub;
        int raised = 0;
        QObject::connect(&Global::Events(), &GlobalEvents::OnModeChange,
                         [&](const ModeChangedEventArgs&) { ++raised; });
        Global::SwitchToImageEditingModeChecked();
        EXPECT_EQ(Global::GetMajorMode(), c.expected) << static_cast<int>(c.from) << "/" << static_cast<int>(c.sub);
        EXPECT_EQ(raised, c.raises ? 1 : 0);
    }
}

TEST(Global, ResetDropsSubscribersAndRestoresValues) {
    int raised = 0;
    QObject::connect(&Global::Events(), &GlobalEvents::OnModeChange, [&](const ModeChangedEventArgs&) { ++raised; });
    Global::SetMajorMode(MajorMode::LassoMode);
    Global::PageRotation = 90;
    Global::DefaultPen.Size = 8;
    Global::ResetForTesting();
    Global::SetMajorMode(MajorMode::ImageEditingMode);
    // The LassoMode change was counted; the one after the reset was not. A surviving subscriber
    // would make this 2.
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(Global::PageRotation, 0);
    EXPECT_EQ(Global::DefaultPen.Size, 3.0);
}

// The result has three states: true, false, or nullopt when the parameter says nothing about on or
// off. PressedOff is a button action too, but only the two clicks checked here give a value.
TEST(ToolParam, OnStateComesFromABoolOrAnOnOffPressOnly) {
    EXPECT_EQ(ToolParamOnState(ToolParam{true}), true);
    EXPECT_EQ(ToolParamOnState(ToolParam{false}), false);
    EXPECT_EQ(ToolParamOnState(ToolParam{ButtonActionEventArgs{DualStateButtonAction::ClickedOn}}), true);
    EXPECT_EQ(ToolParamOnState(ToolParam{ButtonActionEventArgs{DualStateButtonAction::ClickedOff}}), false);
    EXPECT_EQ(ToolParamOnState(ToolParam{ButtonActionEventArgs{DualStateButtonAction::PressedOff}}), std::nullopt);
    EXPECT_EQ(ToolParamOnState(ToolParam{PenSettingsEventArgs{Qt::red, 4, "red"}}), std::nullopt);
    EXPECT_EQ(ToolParamOnState(ToolParam{}), std::nullopt);
}

} // namespace
} // namespace mq
