/*
 * Types for a button's kind and the action it reports, the latter wrapped in an event struct that
 * compares by value.
 */
#pragma once

namespace mq {

enum class ButtonType { OnOff = 0, PressedOnly = 1, OnOnly = 2 };

enum class DualStateButtonAction { ClickedOff = 0, ClickedOn = 1, ClickedAlreadyOn = 2, PressedOff = 3 };

struct ButtonActionEventArgs {
    DualStateButtonAction Action = DualStateButtonAction::ClickedOff;

    friend bool operator==(const ButtonActionEventArgs&, const ButtonActionEventArgs&) = default;
};

} // namespace mq
