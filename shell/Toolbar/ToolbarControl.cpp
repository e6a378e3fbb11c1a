/*
 * Turns button presses and pen selector announcements into ToolSelected requests, and keeps the on
 * and off looks of the buttons in step with them. The pen button has its own handler, because its
 * request is the selector's PenSize announcement; the other buttons share a handler that raises
 * their own tool. The last pen, eraser or laser is kept both in a member and in Global, which also
 * holds the default pen and the major mode. The first show turns the buttons off, so InitTool must
 * run after it for the restored tool to stay lit.
 */
#include "shell/Toolbar/ToolbarControl.h"

#include "book/BuildInfo.h"
#include "book/ColorUtils.h"
#include "platform/ui/Flyout.h"
#include "shell/Controls/PenAndColorSelector.h"
#include "shell/Global.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <cmath>

namespace mq {

namespace {

// The name "eraser" with the state "on" gives "/images/eraser-on.svg".
QString PicturePath(const QString& name, const char* state) {
    return QStringLiteral("/images/%1-%2.svg").arg(name, QLatin1String(state));
}

} // namespace

// The table is built on the first call and shared by all toolbars. Its keys are lower case, so
// callers lower a name before they look it up; "red" gives "/images/red-on.png" first and
// "/images/red-off.png" second.
const QMap<QString, QPair<QString, QString>>& ToolbarControl::ColorImages() {
    static const QMap<QString, QPair<QString, QString>> images = [] {
        QMap<QString, QPair<QString, QString>> table;
        for (const QString& name : ColorNames())
            table.insert(
                name, {QStringLiteral("/images/%1-on.png").arg(name), QStringLiteral("/images/%1-off.png").arg(name)});
        return table;
    }();
    return images;
}

// QMap sorts by key, so the order black, red, green and so on lives only in this list.
const QStringList& ToolbarControl::ColorNames() {
    static const QStringList names{QStringLiteral("black"), QStringLiteral("red"),   QStringLiteral("green"),
                                   QStringLiteral("blue"),  QStringLiteral("white"), QStringLiteral("violet")};
    return names;
}

ToolbarControl::ToolbarControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainToolBar"));
    auto* panel = new QHBoxLayout(this);
    // The main page makes the bar exactly as high as the buttons: a margin
    // above them would push their bottom edge under the page area.
    panel->setContentsMargins(4, 0, 4, 0);
    panel->setSpacing(4);
    // AddButton appends to this layout, so it must be set before the first button is made.
    _panel = panel;

    using enum mq::Tools;
    using B = mq::ButtonType;
    // The empty picture name makes AddButton skip pictures and names, which are set below instead.
    // Black is the starting look until InitTool or SetPenButtonColor brings another colour.
    _penButton = AddButton(Pen, B::OnOnly, true, QString(), QStringLiteral("Pen (press again for colour and size)"));
    _penButton->setObjectName(QStringLiteral("PenButton"));
    _penButton->setAccessibleName(QStringLiteral("pen"));
    _penButton->SetOnImageSource(ColorImages().value(QStringLiteral("black")).first);
    _penButton->SetOffImageSource(ColorImages().value(QStringLiteral("black")).second);
    AddButton(Highlighter, B::OnOnly, true, QStringLiteral("highlighter"), QStringLiteral("Highlighter"));
    _eraserButton = AddButton(StrokeEraser, B::OnOnly, true, QStringLiteral("eraser"), QStringLiteral("Eraser"));
    _eraserButton->setObjectName(QStringLiteral("EraserButton"));
    _laserButton = AddButton(Laser, B::OnOnly, true, QStringLiteral("laser"), QStringLiteral("Laser pointer"));
    _laserButton->setObjectName(QStringLiteral("LaserButton"));
    AddButton(Lasso, B::OnOnly, true, QStringLiteral("lasso"), QStringLiteral("Lasso: select ink"));
    // The OnOff buttons are not exclusive, so a ruler can stay on beside the pen, while choosing
    // one of the exclusive tools turns the other exclusive ones off.
    _rulerButton = AddButton(Ruler, B::OnOff, false, QStringLiteral("ruler"), QStringLiteral("Ruler"));
    _rulerButton->setObjectName(QStringLiteral("RulerButton"));
    _protractorButton =
        AddButton(Protractor, B::OnOff, false, QStringLiteral("protractor"), QStringLiteral("Protractor"));
    _protractorButton->setObjectName(QStringLiteral("ProtractorButton"));
    AddButton(InkToShape, B::OnOff, false, QStringLiteral("ink-to-shape"), QStringLiteral("Ink to shape"));
    AddButton(TouchDrawing, B::OnOff, false, QStringLiteral("touch-drawing"), QStringLiteral("Draw with touch"));
    AddButton(ImageEditorMode, B::OnOnly, true, QStringLiteral("image-editor"),
              QStringLiteral("Edit images, notes and media"));
    AddButton(InsertNewPage, B::PressedOnly, false, QStringLiteral("insert-page"),
              QStringLiteral("Insert a page after this one"));
    // A screenshot of the screen being annotated would only show the toolbar.
    AddButton(TakeScreenShot, B::PressedOnly, false, QStringLiteral("screenshot"),
              QStringLiteral("Take a screenshot onto the page"), mq::ToolbarButtonVisibility::StandardAndFullscreen);
    AddButton(Undo, B::PressedOnly, false, QStringLiteral("undo"), QStringLiteral("Undo (Ctrl+Z)"));
    AddButton(Redo, B::PressedOnly, false, QStringLiteral("redo"), QStringLiteral("Redo (Ctrl+Y)"));
    panel->addStretch(1);

    // This runs once the row is complete, so a button added to the panel later would have to be
    // connected separately. The pen is singled out because a second press on it opens the flyout.
    for (ToolbarImageButton* button : GetButtons()) {
        if (button == _penButton)
            connect(button, &ToolbarImageButton::OnAction, this, &ToolbarControl::PenButton_OnOnAction);
        else
            connect(button, &ToolbarImageButton::OnAction, this, &ToolbarControl::Button_OnOnAction);
    }

    // Qt::Popup makes this a window of its own although it is a child of the toolbar, which still
    // deletes it.
    _penFlyout = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    _penFlyout->setObjectName(QStringLiteral("PenFlyout"));
    _penFlyout->setFrameShape(QFrame::StyledPanel);
    _penFlyout->setAutoFillBackground(true);
    auto* flyoutLayout = new QVBoxLayout(_penFlyout);
    flyoutLayout->setContentsMargins(8, 8, 8, 8);
    _penSettings = new PenAndColorSelector(_penFlyout);
    _penSettings->setObjectName(QStringLiteral("PenSettings"));
    flyoutLayout->addWidget(_penSettings);
    connect(_penSettings, &PenAndColorSelector::PenSettingsChanged, this,
            &ToolbarControl::PenSettings_OnPenSettingsChanged);
    connect(_penSettings, &PenAndColorSelector::SelectionCompleted, this,
            &ToolbarControl::PenOneSettings_SelectionCompleted);

    SetSizes(DefaultButtonSize);
}

ToolbarControl::~ToolbarControl() = default;

ToolbarImageButton* ToolbarControl::AddButton(mq::Tools tool, mq::ButtonType type, bool exclusive,
                                              const QString& picture, const QString& toolTip,
                                              mq::ToolbarButtonVisibility visibility) {
    auto* button = new ToolbarImageButton(this);
    button->setToolTip(toolTip);
    button->SetTool(tool);
    button->SetButtonAction(type);
    button->SetIsExclusive(exclusive);
    button->SetButtonVisibility(visibility);
    if (!picture.isEmpty()) {
        button->SetOnImageSource(PicturePath(picture, "on"));
        button->SetOffImageSource(PicturePath(picture, "off"));
        button->setObjectName(picture);
        button->setAccessibleName(picture);
    }
    _panel->addWidget(button);
    return button;
}

// The style starts as Standard, so asking for Standard first changes nothing here; the first show
// applies that style directly.
void ToolbarControl::SetDisplayStyle(ToolbarStyle style) {
    if (style == _displayStyle)
        return;
    _displayStyle = style;
    SetToolbarStyle(style);
}

bool ToolbarControl::IsPenFlyoutOpen() const {
    return _penFlyout->isVisible();
}

// The list is read from the layout on each call, so panel order is the order of the AddButton
// calls. The stretch at the end has no widget and is skipped by the cast.
QList<ToolbarImageButton*> ToolbarControl::GetButtons() const {
    QList<ToolbarImageButton*> buttons;
    for (int i = 0; i < _panel->count(); ++i) {
        if (auto* button = qobject_cast<ToolbarImageButton*>(_panel->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

ToolbarImageButton* ToolbarControl::GetButton(mq::Tools tool) const {
    ToolbarImageButton* found = nullptr;
    for (ToolbarImageButton* button : GetButtons()) {
        if (button->Tool() == tool)
            found = button;
    }
    return found;
}

// This changes looks and the remembered tool but raises no ToolSelected, so a caller that handles
// a request can use it without starting another.
void ToolbarControl::TurnOnTool(mq::Tools tool) {
    for (ToolbarImageButton* button : GetButtons()) {
        if (button->Tool() != tool)
            continue;
        button->SetIsOn(true);
        if (button->IsExclusive())
            TurnOffExclusive(button);
        // The pen, eraser or laser turned on from outside (a colour choice
        // turns the pen on) is the one the inking mode brings back.
        if (button == _penButton || button == _eraserButton || button == _laserButton)
            RememberLastActive(button);
    }
}

// The remembered tool stays as it was, so turning the laser off here still lets
// ActivateLastActiveTool bring it back.
void ToolbarControl::TurnOff(mq::Tools tool) {
    for (ToolbarImageButton* button : GetButtons()) {
        if (button->Tool() == tool)
            button->SetIsOn(false);
    }
}

// With null as the button to keep, every exclusive button goes off.
void ToolbarControl::TurnOffExclusive(ToolbarImageButton* keep) {
    for (ToolbarImageButton* button : GetButtons()) {
        if (button != keep && button->IsExclusive())
            button->SetIsOn(false);
    }
}

void ToolbarControl::HideTool(mq::Tools tool) {
    // SetToolbarStyle passes over the tools in this list, so a later change of style does not show
    // the button again.
    _hiddenTools.append(tool);
    if (ToolbarImageButton* button = GetButton(tool))
        button->setVisible(false);
}

void ToolbarControl::SetPenButtonColor(const QString& colorName) {
    const QString name = colorName.toLower();
    const auto& images = ColorImages();
    const auto it = images.find(name);
    if (it == images.end())
        return;
    _penButton->ChangeImages(it->first, it->second, QString());
    // The flyout shows and later announces the pen's colour, wherever it was chosen.
    if (_penSettings->CurrentColorName.compare(name, Qt::CaseInsensitive) != 0) {
        // Without the flag, an announcement caused by these changes would be taken for a user's
        // choice and stored as the default pen. The name test above also ends the round trip when
        // the user's own choice led here and the selector already holds that colour.
        _drivingPenSettings = true;
        _penSettings->CurrentColorName = name;
        _penSettings->CurrentColor = ColorUtils::ColorFromName(name);
        _penSettings->SelectRadioButton(name);
        _drivingPenSettings = false;
    }
}

void ToolbarControl::InitTool() {
    // A copy is taken because the settings handler writes to Global::DefaultPen and may run while
    // the selector is being set up.
    const PenRecord pen = Global::DefaultPen;
    _drivingPenSettings = true;
    _penSettings->Initialize(pen.Color, pen.ColorName, pen.Size);
    _drivingPenSettings = false;
    // An unknown colour name yields a pair of empty strings, and the button then keeps the
    // pictures it has.
    const auto pictures = ColorImages().value(pen.ColorName.toLower());
    if (!pictures.first.isEmpty())
        _penButton->ChangeImages(pictures.first, pictures.second, QString());
    _penButton->setVisible(false);
    _penButton->setVisible(true);
    // The switches show what they switch.
    if (ToolbarImageButton* touch = GetButton(mq::Tools::TouchDrawing))
        touch->SetIsOn(Global::TouchDrawingEnabled);
    if (ToolbarImageButton* shapes = GetButton(mq::Tools::InkToShape))
        shapes->SetIsOn(Global::InkToShapeEnabled);

    // This is one of the pen, eraser or laser buttons and not null, so it can be used below
    // without a test.
    _lastActiveButton = GetLastActiveToolButton();
    ShowOn(_lastActiveButton);
    TurnOffExclusive(_lastActiveButton);
    // The pen is announced through its selector, so listeners get PenSize with the pen's settings;
    // an eraser restored here is raised as StrokeEraser with the bool true instead.
    if (_lastActiveButton == _penButton) {
        _drivingPenSettings = true;
        _penSettings->NotifySettingsChange();
        _drivingPenSettings = false;
    } else {
        Raise(_lastActiveButton->Tool(), true, true);
    }
}

void ToolbarControl::ActivateLastActiveTool() {
    // Nothing has been remembered until InitTool runs or a tool is used, and the pen stands in
    // until then.
    if (!_lastActiveButton)
        _lastActiveButton = _penButton;
    ToolbarImageButton* button = _lastActiveButton;
    ShowOn(button);
    // Exactly one of pen, eraser and laser is on in the inking mode.
    if (button->IsExclusive())
        TurnOffExclusive(button);
    // The pen's request comes from the settings handler as PenSize, so the method returns without
    // raising Tools::Pen as well.
    if (button->Tool() == mq::Tools::Pen) {
        if (button == _penButton) {
            _drivingPenSettings = true;
            _penSettings->NotifySettingsChange();
            _drivingPenSettings = false;
        }
        return;
    }
    Raise(button->Tool(), true, true);
}

ToolbarImageButton* ToolbarControl::GetLastActiveToolButton() const {
    switch (Global::LastActiveTool) {
    case LastActiveToolName::Laser:
        return _laserButton;
    case LastActiveToolName::Eraser:
        return _eraserButton;
    // Any value other than Laser or Eraser means the pen, so the result is not null once the
    // toolbar is built.
    default:
        return _penButton;
    }
}

// The range is tested before the cast because converting NaN or a value too large for int is
// undefined in C++. Fractions are dropped: 54.9 gives 54, while 0.5, NaN and 5000 give 0.
void ToolbarControl::SetSizes(double size) {
    // A size that is not a positive number leaves the buttons at their default size.
    const int side = std::isfinite(size) && size >= 1 && size <= 4096 ? static_cast<int>(size) : 0;
    for (ToolbarImageButton* button : GetButtons())
        button->SetSize(side, side);
}

// This sets visibility only and does not store the style; SetDisplayStyle does that. The
// screenshot button, marked StandardAndFullscreen, is shown in the first two styles and hidden in
// ScreenAnnotation.
void ToolbarControl::SetToolbarStyle(ToolbarStyle style) {
    using V = mq::ToolbarButtonVisibility;
    for (ToolbarImageButton* button : GetButtons()) {
        if (_hiddenTools.contains(button->Tool()))
            continue;
        const V v = button->ButtonVisibility();
        bool visible = true;
        switch (style) {
        case ToolbarStyle::Standard:
            visible = v == V::All || v == V::StandardAndFullscreen;
            break;
        case ToolbarStyle::Fullscreen:
            visible = v == V::All || v == V::StandardAndFullscreen || v == V::Fullscreen ||
                      v == V::FullscreenAndScreenAnnotation;
            break;
        case ToolbarStyle::ScreenAnnotation:
            visible = v == V::All || v == V::ScreenAnnotation || v == V::FullscreenAndScreenAnnotation;
            break;
        }
        button->setVisible(visible);
    }
}

void ToolbarControl::Button_OnOnAction(QObject* sender, const ButtonActionEventArgs& e) {
    auto* button = qobject_cast<ToolbarImageButton*>(sender);
    if (!button)
        return;
    // Ruler and protractor exclude each other although neither is exclusive. The other one goes
    // off by its look alone, with no request of its own, and before this tool's request goes out.
    const mq::Tools tool = button->Tool();
    if (tool == mq::Tools::Protractor)
        ShowOff(_rulerButton);
    if (tool == mq::Tools::Ruler)
        ShowOff(_protractorButton);
    // The mode changes before the request is raised, so listeners handle these tools with the
    // inking mode already set.
    if ((tool == mq::Tools::StrokeEraser || tool == mq::Tools::Laser || tool == mq::Tools::Ruler) &&
        Global::GetMajorMode() != MajorMode::InkingMode)
        Global::SetMajorMode(MajorMode::InkingMode);
    Raise(tool, e.Action != DualStateButtonAction::ClickedOff, e);
    // Highlighter and lasso are not remembered: after pen, then lasso, ActivateLastActiveTool
    // returns to the pen.
    if (button == _penButton || button == _eraserButton || button == _laserButton)
        RememberLastActive(button);
    if (button->IsExclusive()) {
        TurnOffExclusive(button);
        // Entering the inking mode above may have turned the last tool on
        // over this one; the tool just chosen is the one that stays on.
        if (button->ButtonAction() == mq::ButtonType::OnOnly && e.Action != DualStateButtonAction::ClickedOff)
            ShowOn(button);
    }
    // A screenshot is a single action, so its button does not stay lit once the request has been
    // raised.
    if (tool == mq::Tools::TakeScreenShot)
        ShowOff(button);
}

void ToolbarControl::PenButton_OnOnAction(QObject* sender, const ButtonActionEventArgs& e) {
    // This comes first because the mode change may turn the remembered tool on, for example the
    // laser; the steps for ClickedOn then leave the pen as the only exclusive tool that is on.
    if (Global::GetMajorMode() != MajorMode::InkingMode)
        Global::SetMajorMode(MajorMode::InkingMode);
    auto* button = qobject_cast<ToolbarImageButton*>(sender);
    if (!button)
        return;
    // A press on a pen that is already on only opens the flyout and raises no request from here;
    // requests follow when the selector announces a change.
    if (e.Action == DualStateButtonAction::ClickedAlreadyOn) {
        ShowPenFlyout();
    } else if (e.Action == DualStateButtonAction::ClickedOn) {
        // The settings are the ones already in use, so the flag keeps the handler from storing
        // their colour as a new choice while the PenSize request still goes out.
        _drivingPenSettings = true;
        _penSettings->NotifySettingsChange();
        _drivingPenSettings = false;
        TurnOffExclusive(button);
        ShowOn(button);
    }
    RememberLastActive(button);
}

void ToolbarControl::PenSettings_OnPenSettingsChanged(QObject* sender, const PenSettingsEventArgs& e) {
    // The request goes out before Global::DefaultPen is updated, so a directly connected listener
    // finds the new values in the parameter and not yet in Global.
    Raise(mq::Tools::PenSize, true, e);
    // An announcement from another sender is passed on as a request, but it does not touch the
    // default pen or the remembered tool.
    if (sender != _penSettings)
        return;
    // The size is stored even when the toolbar drives the selector; the colour is stored only for
    // a user's choice with a name in the table. "Red" is saved as "red", and an unlisted name
    // leaves the default colour alone.
    Global::DefaultPen.Size = e.Size;
    if (_drivingPenSettings)
        return;
    // The user chose in the flyout: that colour is the pen's from now on, and
    // the pen is the tool the inking mode brings back.
    if (ColorImages().contains(e.ColorName.toLower())) {
        Global::DefaultPen.Color = e.Color;
        Global::DefaultPen.ColorName = e.ColorName.toLower();
        SetPenButtonColor(e.ColorName);
    }
    RememberLastActive(_penButton);
}

void ToolbarControl::PenOneSettings_SelectionCompleted(QObject*) {
    _penFlyout->hide();
}

void ToolbarControl::ToolbarControl_OnLoaded() {
    SetToolbarStyle(ToolbarStyle::Standard);
    // This must follow SetToolbarStyle, which shows the protractor again because its visibility is
    // All.
    if (BuildInfo::Build() == Build::Anniversary)
        _protractorButton->setVisible(false);
    // Any tool lit before the first show goes dark here, by look alone and without a request.
    for (ToolbarImageButton* button : GetButtons()) {
        if (button->Tool() != mq::Tools::NextPage && button->Tool() != mq::Tools::PrevPage)
            button->SetIsOn(false);
    }
}

void ToolbarControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_loaded) {
        // Set before the call, so the setup runs once and later shows keep the tools that are on.
        _loaded = true;
        ToolbarControl_OnLoaded();
    }
}

void ToolbarControl::ShowPenFlyout() {
    // The flyout closes when the choice is complete or a press lands outside it.
    platform::ShowAttachedFlyout(_penFlyout, _penButton, platform::FlyoutPlacement::Below);
}

void ToolbarControl::ShowOn(ToolbarImageButton* button) {
    if (button)
        button->SetIsOn(true);
}

void ToolbarControl::ShowOff(ToolbarImageButton* button) {
    if (button)
        button->SetIsOn(false);
}

// A button that is neither pen nor laser is recorded as the eraser, so callers pass only those
// three. The member serves this toolbar, while the Global value is what InitTool reads to choose
// the starting tool.
void ToolbarControl::RememberLastActive(ToolbarImageButton* button) {
    _lastActiveButton = button;
    if (button == _penButton)
        Global::LastActiveTool = LastActiveToolName::Pen1;
    else if (button == _laserButton)
        Global::LastActiveTool = LastActiveToolName::Laser;
    else
        Global::LastActiveTool = LastActiveToolName::Eraser;
}

// The parameter is taken by value and moved into the event, so callers can hand over a plain bool
// or any of the event argument types.
void ToolbarControl::Raise(mq::Tools tool, bool isOn, ToolParam param) {
    emit ToolSelected(this, ToolSelectedEventEventArgs{tool, isOn, std::move(param)});
}

} // namespace mq
