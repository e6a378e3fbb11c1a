/*
 * Keeps the on, remembered and disabled state of a toolbar button and derives its look from
 * pointer events, without touching a widget. The pointer handlers change the state and the look
 * together, and those that accept a press return the action for the caller to raise. A contact
 * that enters an OnOnly button presses it at once, and _skipNextPress carries that fact to the
 * press that follows. A disabled button accepts no pointer press.
 */
#include "shell/Controls/ToolbarButtonPress.h"

namespace mq {

// On a disabled button only the two states are stored; the look is left alone until
// ShowCurrentState or another call redraws it.
void ToolbarButtonPress::SetIsOn(bool on) {
    _isOn = on;
    _rememberedState = on;
    if (_isDisabled)
        return;
    ShowImage(on);
    SetBackground(on ? ButtonBackgroundState::On : ButtonBackgroundState::Off);
}

// Sets pictures and background together. With UseOnImage false the on state keeps the off picture
// and shows in the background alone. It does not look at the disabled flag, so callers check that
// first.
void ToolbarButtonPress::ShowImage(bool on) {
    if (on) {
        _look.OnPictureVisible = UseOnImage;
        _look.OffPictureVisible = !UseOnImage;
        SetBackground(ButtonBackgroundState::On);
    } else {
        _look.OnPictureVisible = false;
        _look.OffPictureVisible = true;
        SetBackground(ButtonBackgroundState::Off);
    }
    _look.DisabledPictureVisible = false;
}

void ToolbarButtonPress::SetBackground(ButtonBackgroundState state) {
    switch (state) {
    case ButtonBackgroundState::On:
    case ButtonBackgroundState::Off:
    case ButtonBackgroundState::Hover:
    case ButtonBackgroundState::Disabled:
        _look.Background = state;
        break;
    }
}

void ToolbarButtonPress::ShowDisabledState() {
    _look.OnPictureVisible = false;
    _look.OffPictureVisible = false;
    _look.DisabledPictureVisible = true;
    SetBackground(ButtonBackgroundState::Disabled);
}

// Leaving the disabled state always ends in off: SetIsOn(true) on a disabled button is forgotten
// here. On a button already enabled only the background is refreshed.
void ToolbarButtonPress::EnableWithCurrentState() {
    if (_isDisabled) {
        _isDisabled = false;
        _isOn = false;
        _rememberedState = false;
        ShowImage(false);
    }
    SetBackground(_isOn ? ButtonBackgroundState::On : ButtonBackgroundState::Off);
}

void ToolbarButtonPress::ShowCurrentState() {
    if (_isDisabled)
        ShowDisabledState();
    else
        ShowImage(_isOn);
}

bool ToolbarButtonPress::SimulateButtonPressed(bool pointerInContact) const {
    return ButtonAction == ButtonType::OnOnly && !_isOn && pointerInContact;
}

// Carries out a press by button type, without checking the disabled or skip flags; PointerPressed
// does that. OnOff flips: from off the first press gives ClickedOn, the next ClickedOff.
std::optional<DualStateButtonAction> ToolbarButtonPress::DoButtonPressed() {
    switch (ButtonAction) {
    case ButtonType::OnOff:
        _isOn = !_isOn;
        _rememberedState = _isOn;
        ShowImage(_isOn);
        SetBackground(_isOn ? ButtonBackgroundState::On : ButtonBackgroundState::Off);
        return _isOn ? DualStateButtonAction::ClickedOn : DualStateButtonAction::ClickedOff;
    // Lit only while held: the action goes out at the press, and PointerReleased turns the button
    // off without one.
    case ButtonType::PressedOnly:
        _isOn = true;
        _rememberedState = true;
        ShowImage(true);
        SetBackground(ButtonBackgroundState::On);
        return DualStateButtonAction::PressedOff;
    case ButtonType::OnOnly:
        if (_isOn) {
            _skipNextPress = false;
            return DualStateButtonAction::ClickedAlreadyOn;
        }
        SetIsOn(true);
        return DualStateButtonAction::ClickedOn;
    }
    return std::nullopt;
}

std::optional<DualStateButtonAction> ToolbarButtonPress::PointerPressed() {
    if (_isDisabled)
        return std::nullopt;
    // The flag is good for one press and is cleared even when that press is let through.
    const bool skip = _skipNextPress;
    _skipNextPress = false;
    if (skip)
        return std::nullopt;
    return DoButtonPressed();
}

void ToolbarButtonPress::PointerReleased() {
    if (_isDisabled) {
        ShowDisabledState();
        return;
    }
    if (ButtonAction == ButtonType::PressedOnly) {
        _isOn = false;
        _rememberedState = false;
        ShowImage(false);
        SetBackground(ButtonBackgroundState::Off);
    }
}

// Traced for a finger landing on an OnOnly button that is off: this turns it on, returns ClickedOn
// and sets the skip flag; the Pressed that follows is swallowed. A hovering mouse takes the lower
// path and only changes the look.
std::optional<DualStateButtonAction> ToolbarButtonPress::PointerEntered(bool pointerInContact) {
    if (_isDisabled) {
        SetBackground(ButtonBackgroundState::Disabled);
        return std::nullopt;
    }
    _skipNextPress = false;
    if (SimulateButtonPressed(pointerInContact)) {
        // The platform reports the press of this contact next; it must not
        // count a second time.
        _skipNextPress = true;
        auto action = DoButtonPressed();
        _isOn = true;
        return action;
    }
    // The hover look below may show the on picture on a button that is off; PointerExited goes
    // back to this value.
    _rememberedState = _isOn;
    if (UseOnImage) {
        _look.OnPictureVisible = true;
        _look.OffPictureVisible = false;
        _look.DisabledPictureVisible = false;
        SetBackground(ButtonBackgroundState::On);
    } else {
        SetBackground(ButtonBackgroundState::Hover);
    }
    return std::nullopt;
}

void ToolbarButtonPress::PointerExited(bool pointerInContact) {
    if (_isDisabled) {
        SetBackground(ButtonBackgroundState::Disabled);
        return;
    }
    // While the contact is still down the button stays lit, because the tracker sends Released to
    // the target where the press began, wherever it ends.
    if (ButtonAction == ButtonType::PressedOnly && _isOn && !pointerInContact)
        PointerReleased();
    if (UseOnImage)
        ShowImage(_rememberedState);
    else
        SetBackground(_rememberedState ? ButtonBackgroundState::On : ButtonBackgroundState::Off);
}

void ToolbarButtonPress::PointerMoved(bool pointerInContact) {
    // A contact sliding over the button must not replace its pressed background with the hover
    // one.
    if (_isDisabled || pointerInContact)
        return;
    SetBackground(ButtonBackgroundState::Hover);
}

void ToolbarButtonPress::PointerCanceled() {
    _skipNextPress = false;
    if (ButtonAction == ButtonType::PressedOnly && _isOn)
        PointerReleased();
}

} // namespace mq
