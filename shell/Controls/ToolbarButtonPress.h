#pragma once

#include "shell/Controls/ButtonActionEventArgs.h"

#include <optional>

namespace mq {

// Which brush is on a button's background element.
enum class ButtonBackgroundState { On = 0, Off = 1, Hover = 2, Disabled = 3 };

// What a button shows: which of its three picture elements are visible and
// which brush is behind them.
struct ButtonLook {
    bool OnPictureVisible = false;
    bool OffPictureVisible = true;
    bool DisabledPictureVisible = false;
    ButtonBackgroundState Background = ButtonBackgroundState::Off;

    friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

// The state and press logic of a toolbar image button, without any widget:
// pointer handlers in, look and actions out. Each handler that can accept a
// press returns the action the button raises, if any; the widget raises it
// after the state has changed, as the handlers describe.
class ToolbarButtonPress {
public:
    ButtonType ButtonAction = ButtonType::OnOff;
    // The on state and the hover show the on picture; when false they keep
    // showing the off picture.
    bool UseOnImage = true;

    bool IsOn() const { return _isOn; }
    // On state and remembered state; the look follows, except on a disabled
    // button, which keeps looking disabled until its owner enables it.
    void SetIsOn(bool on);
    bool IsDisabled() const { return _isDisabled; }
    // Only stores: the owner shows it with ShowDisabledState or leaves it with
    // EnableWithCurrentState.
    void SetIsDisabled(bool disabled) { _isDisabled = disabled; }
    bool RememberedState() const { return _rememberedState; }
    bool SkipNextPress() const { return _skipNextPress; }
    const ButtonLook& Look() const { return _look; }

    void ShowImage(bool on);
    void SetBackground(ButtonBackgroundState state);
    void ShowDisabledState();
    void EnableWithCurrentState();
    // The look of the current state: disabled, on or off.
    void ShowCurrentState();

    // True for an OnOnly button that is off and a pointer in contact.
    bool SimulateButtonPressed(bool pointerInContact) const;
    std::optional<DualStateButtonAction> DoButtonPressed();

    std::optional<DualStateButtonAction> PointerPressed();
    void PointerReleased();
    std::optional<DualStateButtonAction> PointerEntered(bool pointerInContact);
    // A PressedOnly button that a pointer leaves out of contact is released:
    // its release was lost.
    void PointerExited(bool pointerInContact);
    void PointerMoved(bool pointerInContact);
    // A contact that pressed the button ended without its release reaching
    // the button: a PressedOnly button must not stay lit.
    void PointerCanceled();
    void SizeChanged() { ShowCurrentState(); }
    void Loaded() { ShowCurrentState(); }

private:
    bool _skipNextPress = false;
    bool _isOn = false;
    bool _rememberedState = false;
    bool _isDisabled = false;
    ButtonLook _look;
};

} // namespace mq
