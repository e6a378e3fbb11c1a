/*
 * Gives the toolbar's tools fixed numbers, 0 to 25 without gaps. The value for no tool is 16, so a
 * zero-initialised Tools reads as Undo, not None.
 */
#pragma once

namespace mq {

// The toolbar's tool ids.
enum class Tools {
    Undo = 0,
    Redo = 1,
    InsertNewPage = 2,
    DeletePage = 3,
    BackgroundImage = 4,
    Highlighter = 5,
    PenSize = 6,
    EraseAll = 7,
    StrokeEraser = 8,
    Laser = 9,
    TouchDrawing = 10,
    Ruler = 11,
    Protractor = 12,
    ImageImport = 13,
    WebSearch = 14,
    TakeScreenShot = 15,
    None = 16,
    Pen = 17,
    Lasso = 18,
    InkToShape = 19,
    NextPage = 20,
    PrevPage = 21,
    ImageEditorMode = 22,
    AddStickyNote = 23,
    ColorPicker = 24,
    PageManipulationMode = 25,
};

} // namespace mq
