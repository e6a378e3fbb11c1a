#pragma once

#include "shell/Controls/ButtonActionEventArgs.h"
#include "shell/Controls/ColorEventArgs.h"
#include "shell/Controls/PageBackgroundImageEvent.h"
#include "shell/Toolbar/Tools.h"

#include <optional>
#include <variant>

namespace mq {

// The parameter that travels with a tool request. Consumers read it with
// std::get_if and ignore a type they do not expect; a bool is the boxed
// on/off state (TouchDrawing, PageManipulationMode, a tool turned on again).
using ToolParam = std::variant<std::monostate, bool, ButtonActionEventArgs, PenSettingsEventArgs, ColorPickerEventArgs,
                               PageBackgroundImageEvent>;

// For TouchDrawing and PageManipulationMode a button press counts as its
// on or off state, as does a boxed bool; any other parameter says nothing.
inline std::optional<bool> ToolParamOnState(const ToolParam& param) {
    if (const bool* b = std::get_if<bool>(&param))
        return *b;
    if (const auto* press = std::get_if<ButtonActionEventArgs>(&param)) {
        if (press->Action == DualStateButtonAction::ClickedOn)
            return true;
        if (press->Action == DualStateButtonAction::ClickedOff)
            return false;
    }
    return std::nullopt;
}

struct ToolSelectedEventEventArgs {
    Tools Tool = Tools::None;
    bool IsOn = false;
    ToolParam Param;
};

} // namespace mq
