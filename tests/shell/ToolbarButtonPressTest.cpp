/*
 * Runs ToolbarButtonPress without any widget through lists of pointer steps and checks the actions
 * it returns, its on flag and the look it ends with. Most cases are rows of a table: Apply turns
 * each Step into a method call, and one parameterised test compares the outcome, using Picture to
 * reduce the visibility flags to a word. The tests after the table call the class directly for
 * what the steps do not cover, such as the disabled look, enabling and presses without a pointer.
 * Each test makes its own object, so the cases do not depend on their order.
 */
#include "shell/Controls/ToolbarButtonPress.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mq {
namespace {

using A = DualStateButtonAction;
using BG = ButtonBackgroundState;

// One pointer step as the button's handlers receive it.
enum class Step {
    Press,
    Release,
    EnterInContact,
    EnterHovering,
    ExitInContact,
    ExitHovering,
    MoveHovering,
    MoveInContact,
    Cancel,
};

// Which picture a look shows: "on", "off", "disabled" or "" for none.
std::string Picture(const ButtonLook& look) {
    if (look.OnPictureVisible && !look.OffPictureVisible && !look.DisabledPictureVisible)
        return "on";
    if (look.OffPictureVisible && !look.OnPictureVisible && !look.DisabledPictureVisible)
        return "off";
    if (look.DisabledPictureVisible && !look.OnPictureVisible && !look.OffPictureVisible)
        return "disabled";
    // At most one picture should be visible. Two at once, say on and off, give "several", which no
    // case expects, so an overlap fails the comparison instead of passing as one of them.
    return look.OnPictureVisible || look.OffPictureVisible || look.DisabledPictureVisible ? "several" : "";
}

struct PressCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and consist
    // of letters, digits and underscores.
    const char* name;
    ButtonType type;
    // Whether the on state has a picture of its own. When false, the off picture stays and the
    // state shows in the background alone.
    bool useOnImage;
    bool startOn;
    // Starts the button with both the disabled flag and the disabled look, which are set by
    // separate calls.
    bool disabled;
    std::vector<Step> steps;
    // Holds just the actions that were returned, not one entry per step: the six steps of
    // OnOffTogglesOnThenOff give two.
    std::vector<A> actions;
    // Compared with both IsOn and RememberedState, which must agree once the steps are done.
    bool endOn;
    std::string picture;
    BG background;
};

// Makes a failure report show the case name; gtest would otherwise print the bytes of the struct.
void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name;
}

// A press or an entry can give an action. The other steps change state without one, so they return
// an empty optional.
std::optional<A> Apply(ToolbarButtonPress& press, Step step) {
    switch (step) {
    case Step::Press:
        return press.PointerPressed();
    case Step::Release:
        press.PointerReleased();
        return std::nullopt;
    case Step::EnterInContact:
        return press.PointerEntered(true);
    case Step::EnterHovering:
        return press.PointerEntered(false);
    case Step::ExitInContact:
        press.PointerExited(true);
        return std::nullopt;
    case Step::ExitHovering:
        press.PointerExited(false);
        return std::nullopt;
    case Step::MoveHovering:
        press.PointerMoved(false);
        return std::nullopt;
    case Step::MoveInContact:
        press.PointerMoved(true);
        return std::nullopt;
    case Step::Cancel:
        press.PointerCanceled();
        return std::nullopt;
    }
    // Reached only by a value that is no enumerator, since each case above returns.
    return std::nullopt;
}

class ToolbarButtonPressTest : public ::testing::TestWithParam<PressCase> {};

// Traced for OnOffTogglesOnThenOff: the hover entry gives nothing, the first press gives
// ClickedOn, the second ClickedOff, and the releases give nothing. The exit then puts the off
// picture and the off background back in place of the hover look.
TEST_P(ToolbarButtonPressTest, PointerStepsGiveTheseActionsAndThisLook) {
    const PressCase& c = GetParam();
    ToolbarButtonPress press;
    press.ButtonAction = c.type;
    press.UseOnImage = c.useOnImage;
    press.SetIsOn(c.startOn);
    // Setting the flag does not change the look by itself, so both calls are needed to start from
    // what a disabled button shows.
    if (c.disabled) {
        press.SetIsDisabled(true);
        press.ShowDisabledState();
    }
    // Steps without an action leave no trace in this list. The comparison therefore checks the
    // order and number of the actions, not which step gave them.
    std::vector<A> actions;
    for (Step step : c.steps)
        if (auto action = Apply(press, step))
            actions.push_back(*action);
    EXPECT_EQ(actions, c.actions);
    EXPECT_EQ(press.IsOn(), c.endOn);
    EXPECT_EQ(press.RememberedState(), c.endOn);
    EXPECT_EQ(Picture(press.Look()), c.picture);
    EXPECT_EQ(press.Look().Background, c.background);
}

using S = Step;
using T = ButtonType;

// The values of a row follow the field order of PressCase. Contact entries matter to OnOnly: the
// landing turns the button on, and the press reported for it is skipped, so EnterInContact, Press
// gives one ClickedOn. On a second landing the button is already on, the entry gives nothing, and
// the press gives ClickedAlreadyOn. A PressedOnly button stays lit when the pointer slides off in
// contact, and needs a release, a cancel or an exit without contact to go off. Entering shows the
// on picture; a hovering move then changes the background to Hover.
INSTANTIATE_TEST_SUITE_P(
    Presses, ToolbarButtonPressTest,
    ::testing::Values(
        PressCase{"OnOffTogglesOnThenOff",
                  T::OnOff,
                  true,
                  false,
                  false,
                  {S::EnterHovering, S::Press, S::Release, S::Press, S::Release, S::ExitHovering},
                  {A::ClickedOn, A::ClickedOff},
                  false,
                  "off",
                  BG::Off},
        PressCase{"OnOnlyStaysOnAndSaysAlreadyOn",
                  T::OnOnly,
                  true,
                  false,
                  false,
                  {S::EnterHovering, S::Press, S::Release, S::Press, S::Release, S::ExitHovering},
                  {A::ClickedOn, A::ClickedAlreadyOn},
                  true,
                  "on",
                  BG::On},
        // A touch or pen landing enters in contact, then the platform reports its press.
        PressCase{"OnOnlyLandingCountsOnce",
                  T::OnOnly,
                  true,
                  false,
                  false,
                  {S::EnterInContact, S::Press, S::Release, S::ExitHovering},
                  {A::ClickedOn},
                  true,
                  "on",
                  BG::On},
        PressCase{"OnOnlySecondLandingIsAlreadyOn",
                  T::OnOnly,
                  true,
                  false,
                  false,
                  {S::EnterInContact, S::Press, S::Release, S::ExitHovering, S::EnterInContact, S::Press},
                  {A::ClickedOn, A::ClickedAlreadyOn},
                  true,
                  "on",
                  BG::On},
        // A contact that slides onto the button and lifts elsewhere still chose it.
        PressCase{"OnOnlySlidOntoTurnsOn",
                  T::OnOnly,
                  true,
                  false,
                  false,
                  {S::EnterInContact, S::ExitInContact},
                  {A::ClickedOn},
                  true,
                  "on",
                  BG::On},
        // The press skipped is the one of the landing contact only.
        PressCase{"SkippedPressIsForgottenWhenThePointerEntersAgain",
                  T::OnOnly,
                  true,
                  false,
                  false,
                  {S::EnterInContact, S::ExitInContact, S::EnterHovering, S::Press},
                  {A::ClickedOn, A::ClickedAlreadyOn},
                  true,
                  "on",
                  BG::On},
        PressCase{"OnOffIgnoresContactEntries",
                  T::OnOff,
                  true,
                  false,
                  false,
                  {S::EnterInContact, S::Press},
                  {A::ClickedOn},
                  true,
                  "on",
                  BG::On},
        PressCase{"PressedOnlyIsOnWhileHeld",
                  T::PressedOnly,
                  true,
                  false,
                  false,
                  {S::EnterHovering, S::Press},
                  {A::PressedOff},
                  true,
                  "on",
                  BG::On},
        PressCase{"PressedOnlyIsOffAfterRelease",
                  T::PressedOnly,
                  true,
                  false,
                  false,
                  {S::EnterHovering, S::Press, S::Release, S::ExitHovering},
                  {A::PressedOff},
                  false,
                  "off",
                  BG::Off},
        PressCase{"PressedOnlyHeldWhileSlidingOffStaysLit",
                  T::PressedOnly,
                  true,
                  false,
                  false,
                  {S::EnterHovering, S::Press, S::ExitInContact},
                  {A::PressedOff},
                  true,
                  "on",
                  BG::On},
        PressCase{"PressedOnlyGoesOffWhenTheContactIsCanceled",
                  T::PressedOnly,
                  true,
                  false,
                  false,
                  {S::EnterHovering, S::Press, S::ExitInContact, S::Cancel},
                  {A::PressedOff},
                  false,
                  "off",
                  BG::Off},
        PressCase{"PressedOnlyGoesOffWhenLeftWithoutContact",
                  T::PressedOnly,
                  true,
                  false,
                  false,
                  {S::EnterHovering, S::Press, S::ExitHovering},
                  {A::PressedOff},
                  false,
                  "off",
                  BG::Off},
        PressCase{"CancelLeavesOtherTypesAlone",
                  T::OnOff,
                  true,
                  false,
                  false,
                  {S::Press, S::Cancel},
                  {A::ClickedOn},
                  true,
                  "on",
                  BG::On},
        PressCase{"HoverShowsTheOnPicture", T::OnOff, true, false, false, {S::EnterHovering}, {}, false, "on", BG::On},
        PressCase{"HoverMoveShowsTheHoverBrush",
                  T::OnOff,
                  true,
                  false,
                  false,
                  {S::EnterHovering, S::MoveHovering},
                  {},
                  false,
                  "on",
                  BG::Hover},
        PressCase{"MovesInContactChangeNothing",
                  T::OnOff,
                  true,
                  false,
                  false,
                  {S::EnterHovering, S::MoveInContact},
                  {},
                  false,
                  "on",
                  BG::On},
        PressCase{"LeavingShowsTheStateAgain",
                  T::OnOff,
                  true,
                  true,
                  false,
                  {S::EnterHovering, S::MoveHovering, S::ExitHovering},
                  {},
                  true,
                  "on",
                  BG::On},
        PressCase{"WithoutOnPictureOnKeepsTheOffPicture",
                  T::OnOff,
                  false,
                  false,
                  false,
                  {S::Press},
                  {A::ClickedOn},
                  true,
                  "off",
                  BG::On},
        PressCase{"WithoutOnPictureHoverShowsTheHoverBrush",
                  T::OnOff,
                  false,
                  false,
                  false,
                  {S::EnterHovering},
                  {},
                  false,
                  "off",
                  BG::Hover},
        PressCase{"WithoutOnPictureLeavingShowsTheStateBrush",
                  T::OnOff,
                  false,
                  true,
                  false,
                  {S::EnterHovering, S::ExitHovering},
                  {},
                  true,
                  "off",
                  BG::On},
        PressCase{"DisabledIgnoresPresses",
                  T::OnOff,
                  true,
                  false,
                  true,
                  {S::EnterInContact, S::Press, S::Release, S::ExitHovering},
                  {},
                  false,
                  "disabled",
                  BG::Disabled},
        PressCase{"DisabledOnOnlyIgnoresLandings",
                  T::OnOnly,
                  true,
                  false,
                  true,
                  {S::EnterInContact, S::Press, S::MoveHovering, S::Cancel},
                  {},
                  false,
                  "disabled",
                  BG::Disabled},
        PressCase{"DisabledKeepsItsOnFlag",
                  T::OnOff,
                  true,
                  true,
                  true,
                  {S::Press, S::Release},
                  {},
                  true,
                  "disabled",
                  BG::Disabled}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

TEST(ToolbarButtonPress, SimulatedPressOnlyForAnOnOnlyButtonThatIsOffAndAPointerInContact) {
    ToolbarButtonPress press;
    // The button is off throughout this loop, so for the rounds with contact the type is the one
    // reason left to refuse.
    for (ButtonType type : {ButtonType::OnOff, ButtonType::PressedOnly})
        for (bool contact : {false, true}) {
            press.ButtonAction = type;
            EXPECT_FALSE(press.SimulateButtonPressed(contact));
        }
    press.ButtonAction = ButtonType::OnOnly;
    EXPECT_FALSE(press.SimulateButtonPressed(false));
    EXPECT_TRUE(press.SimulateButtonPressed(true));
    // A landing on a button that is already on is left to its press, which reports
    // ClickedAlreadyOn.
    press.SetIsOn(true);
    EXPECT_FALSE(press.SimulateButtonPressed(true));
}

TEST(ToolbarButtonPress, DisabledFlagAloneKeepsTheLook) {
    ToolbarButtonPress press;
    press.SetIsOn(true);
    // Taken while the button is on, so the comparison would notice a switch to the off look as
    // well as one to the disabled look.
    const ButtonLook before = press.Look();
    press.SetIsDisabled(true);
    // Compares the complete look, background included, not just the picture.
    EXPECT_EQ(press.Look(), before);
    press.ShowDisabledState();
    EXPECT_EQ(Picture(press.Look()), "disabled");
    EXPECT_EQ(press.Look().Background, BG::Disabled);
}

TEST(ToolbarButtonPress, DisabledButtonKeepsLookingDisabledWhenItsOwnerTurnsItOnOrOff) {
    ToolbarButtonPress press;
    press.SetIsDisabled(true);
    press.ShowDisabledState();
    // The on flag follows the owner even while the button is disabled; the look does not. Callers
    // must read the state from IsOn, not from the picture.
    press.SetIsOn(true);
    EXPECT_TRUE(press.IsOn());
    EXPECT_EQ(Picture(press.Look()), "disabled");
    press.SetIsOn(false);
    // The flag is still set here, so neither a size change nor loading may bring back the look of
    // the off state.
    press.SizeChanged();
    press.Loaded();
    EXPECT_EQ(Picture(press.Look()), "disabled");
    EXPECT_EQ(press.Look().Background, BG::Disabled);
}

TEST(ToolbarButtonPress, EnablingTurnsADisabledButtonOff) {
    ToolbarButtonPress press;
    press.SetIsOn(true);
    press.SetIsDisabled(true);
    press.ShowDisabledState();
    // Enabling does not restore the on state the button had before. For a disabled button it
    // clears the flag and the remembered state together, so an owner that wants it on must turn it
    // on again afterwards.
    press.EnableWithCurrentState();
    EXPECT_FALSE(press.IsDisabled());
    EXPECT_FALSE(press.IsOn());
    EXPECT_FALSE(press.RememberedState());
    EXPECT_EQ(Picture(press.Look()), "off");
    EXPECT_EQ(press.Look().Background, BG::Off);

    // An enabled button keeps its state and gets the background of it.
    press.SetIsOn(true);
    // Gives the background a value that differs from the state's own, so the change to On below is
    // the work of the enabling call.
    press.SetBackground(BG::Hover);
    press.EnableWithCurrentState();
    EXPECT_TRUE(press.IsOn());
    EXPECT_EQ(press.Look().Background, BG::On);
}

TEST(ToolbarButtonPress, DirectPressesFollowTheType) {
    ToolbarButtonPress press;
    press.ButtonAction = ButtonType::OnOnly;
    // No pointer entered before these presses, so no press is skipped: the first turns the button
    // on and the second finds it on.
    EXPECT_EQ(press.DoButtonPressed(), A::ClickedOn);
    EXPECT_EQ(press.DoButtonPressed(), A::ClickedAlreadyOn);
    press.ButtonAction = ButtonType::PressedOnly;
    // The action is named PressedOff although the button is on from this press until it is
    // released, so the name does not tell the flag.
    EXPECT_EQ(press.DoButtonPressed(), A::PressedOff);
    EXPECT_TRUE(press.IsOn());
    press.ButtonAction = static_cast<ButtonType>(7);
    // The PressedOnly press left the button on. It is turned off first so that the last check can
    // show that a press with this type value neither acts nor turns the button on.
    press.SetIsOn(false);
    EXPECT_EQ(press.DoButtonPressed(), std::nullopt);
    EXPECT_FALSE(press.IsOn());
}

} // namespace
} // namespace mq
