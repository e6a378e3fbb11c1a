#pragma once

#include "shell/Toolbar/ToolSelectedEventEventArgs.h"
#include "shell/Toolbar/Tools.h"

namespace mq {

// A tool that reacts to the toolbar's tool ids. The main page hands every
// tool each id it does not handle itself; each tool decides whether the id
// concerns it.
class IDrawingTool {
public:
    virtual ~IDrawingTool() = default;

    virtual void ToolSelected(Tools tool, const ToolParam& param) = 0;
};

} // namespace mq
