#include "canvas/Tools/IDrawingTool.h"
#include "canvas/Tools/ImageEditor.h"
#include "canvas/Tools/InkPenTool.h"
#include "canvas/Tools/LassoSelector.h"
#include "canvas/Tools/PointEraser.h"
#include "platform/core/FireAndForget.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasVirtualControl.h"
#include "platform/ui/Flyout.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/InkPresenterProtractor.h"
#include "platform/ui/InkPresenterRuler.h"
#include "platform/ui/PageView.h"
#include "shell/Controls/ColorPicker.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Global.h"
#include "shell/MainPage.h"
#include "shell/Toolbar/ToolbarControl.h"

#include <QFrame>
#include <cmath>

namespace mq {

// Only the on half of a screenshot, image editor, undo or redo request counts. Other tools are
// passed on in both states, since for them switching off is a request too. Screenshot and image
// editor end here, so DoToolAction does not see them by this route.
void MainPage::MainToolBar_ToolSelected(QObject*, const ToolSelectedEventEventArgs& e) {
    switch (e.Tool) {
    case Tools::TakeScreenShot:
        if (e.IsOn)
            platform::FireAndForget(StartScreenShot(), "ask the companion for a screenshot");
        return;
    case Tools::ImageEditorMode:
        if (e.IsOn)
            Global::ChangeMajorMode(MajorMode::ImageEditingMode);
        return;
    case Tools::Undo:
    case Tools::Redo:
        if (!e.IsOn)
            return;
        break;
    default:
        break;
    }
    platform::FireAndForget(DoToolAction(e.Tool, e.Param), "carry out a tool request");
}

// The parameter is taken by value because this is a coroutine: a reference into the event could
// dangle once a co_await has suspended it.
QCoro::Task<void> MainPage::DoToolAction(Tools tool, ToolParam param) {
    HideMainMenu();

    // Requests the page carries out itself; they reach no drawing tool.
    switch (tool) {
    case Tools::AddStickyNote:
        // The note is added on release of the button. A parameter of another type gives a null
        // pointer here and adds nothing.
        if (const auto* press = std::get_if<ButtonActionEventArgs>(&param);
            press && press->Action == DualStateButtonAction::PressedOff) {
            Global::ChangeMajorMode(MajorMode::ImageEditingMode);
            // The mode change comes first, so the request to add the note follows the switch to
            // picture editing.
            ImageEditor->AddNewStickyNote();
        }
        co_return;
    case Tools::InkToShape: {
        const auto* press = std::get_if<ButtonActionEventArgs>(&param);
        // Anything but a ClickedOn press switches this off, a missing press or a boxed true
        // included.
        Global::InkToShapeEnabled = press && press->Action == DualStateButtonAction::ClickedOn;
        co_return;
    }
    case Tools::WebSearch:
        co_await DoWebSearch();
        co_return;
    case Tools::ImageImport:
        // Started without waiting, as undo and redo are below, so this request is finished while
        // the file is still being chosen. Web search and the page changes are awaited instead.
        platform::FireAndForget(BrowseForImage(), "place a picture from a file");
        co_return;
    case Tools::NextPage:
    case Tools::PrevPage:
        co_await PerformPrevNext(tool);
        co_return;
    case Tools::InsertNewPage:
        co_await InsertNewPage();
        co_return;
    case Tools::DeletePage:
        co_await DeleteCurrentPage();
        co_return;
    case Tools::Undo:
    case Tools::Redo:
        platform::FireAndForget(PerformUndoRedo(tool), tool == Tools::Undo ? "undo" : "redo");
        co_return;
    default:
        break;
    }

    // Each tool is offered the request, its own or not, and must ignore what does not concern it.
    // This happens before the mode changes below.
    for (IDrawingTool* drawingTool : DrawingTools)
        drawingTool->ToolSelected(tool, param);

    switch (tool) {
    case Tools::Lasso:
        Global::ChangeMajorMode(MajorMode::LassoMode);
        break;
    case Tools::TouchDrawing:
        // The condition tests whether the parameter names a state, not which one: a press to off
        // yields an optional holding false, enters the branch and stores false. A parameter
        // without a state leaves the setting as it was.
        if (const std::optional<bool> on = ToolParamOnState(param))
            Global::TouchDrawingEnabled = *on;
        ShowHideImageEditingTool();
        SetTouchDrawingItemLabel();
        if (!Global::TouchDrawingEnabled && Global::GetMajorMode() == MajorMode::ImageEditingMode)
            Global::ChangeMajorMode(MajorMode::InkingMode);
        break;
    case Tools::Laser:
    case Tools::StrokeEraser:
        // Eraser and laser use no pen colour, so neither picker keeps one checked.
        ColorPickerLeft->UncheckAll();
        ColorPickerRight->UncheckAll();
        break;
    case Tools::PenSize:
        // A colour chosen in the pen selector is a colour choice like one in
        // the side pickers: the pen takes it and both pickers show it.
        if (const auto* settings = std::get_if<PenSettingsEventArgs>(&param);
            settings && settings->Color.isValid() && settings->Color.alpha() > 0 && !settings->ColorName.isEmpty()) {
            InkPenTool->SetPenColor(settings->Color);
            ColorPickerLeft->ChangeSelectedColor(settings->ColorName);
            ColorPickerRight->ChangeSelectedColor(settings->ColorName);
        }
        break;
    default:
        break;
    }
    // The pen or a colour after the laser: the palm erases again, as it does
    // whenever the inking mode is entered.
    if ((tool == Tools::Pen || tool == Tools::PenSize || tool == Tools::ColorPicker) &&
        Global::GetMajorMode() == MajorMode::InkingMode)
        AttachEraser();
}

// The previous mode is not consulted, so an Enter method can assume nothing about the state it
// replaces. A new MajorMode value needs its own case here, or its change has no effect on the
// page.
void MainPage::Global_OnModeChange(const ModeChangedEventArgs& e) {
    switch (e.NewMode) {
    case MajorMode::InkingMode:
        EnterInkingMode();
        break;
    case MajorMode::PageManipulationMode:
        EnterPageManipulationMode();
        break;
    case MajorMode::ImageEditingMode:
        EnterImageEditingMode();
        break;
    case MajorMode::LassoMode:
        EnterLassoMode();
        break;
    }
}

// The flag is written before the call, so a nested request to turn the editor off returns at once.
// The other on and off helpers below follow the same order.
void MainPage::TurnImageEditorOff() {
    if (!ImageEditor->IsEnabled)
        return;
    ImageEditor->IsEnabled = false;
    ImageEditor->Enable(false);
}

void MainPage::TurnImageEditorOn() {
    if (ImageEditor->IsEnabled)
        return;
    ImageEditor->IsEnabled = true;
    ImageEditor->Enable(true);
}

void MainPage::StopLasso() {
    if (!LassoSelector->IsActive)
        return;
    LassoSelector->IsActive = false;
    LassoSelector->StopSelecting();
}

// Both EnterInkingMode and DoToolAction ask for this, often in one sequence; the flag keeps the
// handlers from being attached twice.
void MainPage::AttachEraser() {
    if (PointEraser->HandlersAttached)
        return;
    PointEraser->HandlersAttached = true;
    PointEraser->AttachHandlers();
}

void MainPage::DetachEraser() {
    if (!PointEraser->HandlersAttached)
        return;
    PointEraser->HandlersAttached = false;
    PointEraser->DetachHandlers();
}

void MainPage::EnterInkingMode() {
    TurnImageEditorOff();
    MainToolBar->TurnOff(Tools::ImageEditorMode);
    CancelPageManipulation();
    MainToolBar->TurnOff(Tools::Lasso);
    myInkCanvas->SetIsHitTestVisible(true);
    StopLasso();
    AttachEraser();
    myToolCanvas->SetVisibility(platform::Visibility::Visible);
    myInkCanvas->SetVisibility(platform::Visibility::Visible);
    InkGrid->SetIsHitTestVisible(true);
    DrawingGrid->SetIsHitTestVisible(true);
    myInkCanvas->InkPresenter().SetIsInputEnabled(true);
    InkPenTool->AllowDrawing(true);
    My2dCanvasControl->setEnabled(true);
    // Turns the last of pen, eraser and laser on again and announces it, so
    // the tools follow the button that shows on.
    MainToolBar->ActivateLastActiveTool();
}

void MainPage::EnterPageManipulationMode() {
    TurnImageEditorOff();
    DetachEraser();
    StopLasso();
    MainToolBar->TurnOff(Tools::ImageEditorMode);
    MainToolBar->TurnOff(Tools::Lasso);
    SetScrollViewerManipulation(true);
    MainToolBar->TurnOff(Tools::Pen);
    myInkCanvas->InkPresenter().SetIsInputEnabled(false);
    // Touch goes past the page's layers to the view, which pans and zooms.
    InkGrid->SetIsHitTestVisible(false);
    DrawingGrid->SetIsHitTestVisible(false);
    myInkCanvas->SetVisibility(platform::Visibility::Visible);
    myToolCanvas->SetVisibility(platform::Visibility::Visible);
    ColorPickerLeft->UncheckAll();
    ColorPickerRight->UncheckAll();
    My2dCanvasControl->setEnabled(true);
    PageManipulationButton->ShowState(true);
}

// Undoes the panning setup without changing the major mode. Pen input stays as it was;
// EnterInkingMode enables it separately.
void MainPage::CancelPageManipulation() {
    SetScrollViewerManipulation(false);
    InkGrid->SetIsHitTestVisible(true);
    DrawingGrid->SetIsHitTestVisible(true);
    PageManipulationButton->ShowState(false);
}

void MainPage::EnterImageEditingMode() {
    PageManipulationButton->ShowState(false);
    MainToolBar->TurnOff(Tools::Ruler);
    MainToolBar->TurnOff(Tools::Lasso);
    if (InkPenTool->Ruler)
        InkPenTool->Ruler->SetIsVisible(false);
    if (InkPenTool->Protractor)
        InkPenTool->Protractor->SetIsVisible(false);
    MainToolBar->TurnOnTool(Tools::ImageEditorMode);
    StopLasso();
    myInkCanvas->SetVisibility(platform::Visibility::Collapsed);
    myInkCanvas->InkPresenter().SetIsInputEnabled(false);
    DrawingGrid->SetIsHitTestVisible(true);
    InkGrid->SetIsHitTestVisible(true);
    CancelPageManipulation();
    ColorPickerLeft->UncheckAll();
    ColorPickerRight->UncheckAll();
    myToolCanvas->SetVisibility(platform::Visibility::Collapsed);
    // The dried ink lies over the items: it stays in sight and lets the pointer through to them.
    My2dCanvasControl->setEnabled(false);
    TurnImageEditorOn();
}

void MainPage::EnterLassoMode() {
    CancelPageManipulation();
    myToolCanvas->SetVisibility(platform::Visibility::Visible);
    // Entering the mode again leaves a running selection going instead of starting a second one.
    if (!LassoSelector->IsActive) {
        LassoSelector->IsActive = true;
        LassoSelector->StartSelecting();
    }
}

// The editor button goes away only when touch drawing is off and the devices are pen and touch.
// Either condition failing shows it again.
void MainPage::ShowHideImageEditingTool() {
    if (!Global::TouchDrawingEnabled && Global::DrawingDevices == mq::DrawingDevices::PenAndTouch) {
        MainToolBar->HideTool(Tools::ImageEditorMode);
    } else if (ToolbarImageButton* button = MainToolBar->GetButton(Tools::ImageEditorMode)) {
        button->setVisible(true);
    }
}

// Switching the button off leads to inking, whichever mode came before panning. Comparing first
// avoids setting a mode that is already current.
void MainPage::PageManipulationButton_OnOnAction(QObject*, const ButtonActionEventArgs& e) {
    if (e.Action == DualStateButtonAction::ClickedOn) {
        if (Global::GetMajorMode() != MajorMode::PageManipulationMode)
            Global::SetMajorMode(MajorMode::PageManipulationMode);
    } else if (e.Action == DualStateButtonAction::ClickedOff) {
        if (Global::GetMajorMode() != MajorMode::InkingMode)
            Global::SetMajorMode(MajorMode::InkingMode);
    }
}

// Suspends drawing while a palm erases, and leaves a mark by which StopPalmEraser knows that there
// is something to restore.
void MainPage::StartPalmEraser() {
    if (Global::GetMajorMode() != MajorMode::InkingMode)
        return;
    // With the eraser or the laser on, drawing is off already and stays so.
    if (myInkCanvas->InkPresenter().InputProcessingConfiguration().Mode != platform::InkInputProcessingMode::Inking)
        return;
    _palmStoppedDrawing = true;
    InkPenTool->AllowDrawing(false);
}

void MainPage::StopPalmEraser() {
    // Drawing comes back only if this palm's start switched it off: the end
    // of a palm must not switch on drawing that the laser or the eraser keeps off.
    if (!_palmStoppedDrawing)
        return;
    _palmStoppedDrawing = false;
    InkPenTool->AllowDrawing(true);
}

void MainPage::ColorPickerLeft_OnToolSelected(QObject* sender, const ToolSelectedEventEventArgs& e) {
    MainToolBar_ToolSelected(sender, e);
}

void MainPage::PageToolButton_OnOnAction(QObject* sender, const ButtonActionEventArgs& e) {
    auto* button = qobject_cast<ToolbarImageButton*>(sender);
    if (!button)
        return;
    MainToolBar_ToolSelected(sender, {button->Tool(), e.Action != DualStateButtonAction::ClickedOff, e});
}

// The event is taken by value so that it outlives the caller's object while the coroutine is
// suspended.
QCoro::Task<void> MainPage::ColorPickerLeft_OnColorSelected(QObject*, ColorPickerEventArgs e) {
    // The pen button, the default pen and the toolbar's last tool take the
    // colour before the mode changes: entering the inking mode announces the
    // last tool, which must already be this pen, not the eraser or laser
    // chosen before (they would clear the colour again).
    MainToolBar->SetPenButtonColor(e.ColorName);
    // A picker chooses only the colour, so the size is carried over from the current pen.
    Global::DefaultPen = PenRecord{e.Color, e.ColorName, Global::DefaultPen.Size};
    // This also records the pen as the last active button, which ActivateLastActiveTool reads when
    // the mode is entered.
    MainToolBar->TurnOnTool(Tools::Pen);
    Global::ChangeMajorMode(MajorMode::InkingMode);
    // The pen tool takes the colour; the pen button is on already.
    co_await DoToolAction(Tools::ColorPicker, ToolParam(e));
}

void MainPage::BackgroundButton_OnOnAction(QObject*, const ButtonActionEventArgs&) {
    platform::ShowAttachedFlyout(BackgroundPickerFlyout, BackgroundButton, platform::FlyoutPlacement::Above);
}

// The flyout can close without a press on the button, so the button is put back to off from here.
void MainPage::BackgroundColorPickerFlyout_OnClosed() {
    BackgroundButton->ShowState(false);
}

} // namespace mq
