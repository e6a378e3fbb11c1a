#pragma once

#include "shell/Controls/ColorEventArgs.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Toolbar/ToolSelectedEventEventArgs.h"
#include "shell/Toolbar/Tools.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

class QBoxLayout;

namespace mq {

class PenAndColorSelector;

// The main page's tool bar: a row of image buttons and the pen flyout. Every
// button action becomes one ToolSelected request; the toolbar keeps its
// buttons consistent (exclusive tools, ruler against protractor, the pen
// button's colour, the last active pen, eraser or laser).
class ToolbarControl : public QWidget {
    Q_OBJECT
public:
    enum class ToolbarStyle { Standard = 0, Fullscreen = 1, ScreenAnnotation = 2 };
    // The type of ToolSelected.
    using ToolSelectedEvent = void(QObject* sender, const ToolSelectedEventEventArgs& e);

    // Pen colour name to the pen button's (on, off) pictures.
    static const QMap<QString, QPair<QString, QString>>& ColorImages();
    // The colour names of ColorImages, in table order.
    static const QStringList& ColorNames();

    static constexpr double DefaultButtonSize = 54.0;

    explicit ToolbarControl(QWidget* parent = nullptr);
    ~ToolbarControl() override;

    ToolbarStyle DisplayStyle() const { return _displayStyle; }
    void SetDisplayStyle(ToolbarStyle style);
    ToolbarImageButton* LastActiveButton() const { return _lastActiveButton; }
    const QList<mq::Tools>& HiddenTools() const { return _hiddenTools; }

    ToolbarImageButton* PenButton() const { return _penButton; }
    ToolbarImageButton* EraserButton() const { return _eraserButton; }
    ToolbarImageButton* LaserButton() const { return _laserButton; }
    ToolbarImageButton* RulerButton() const { return _rulerButton; }
    ToolbarImageButton* ProtractorButton() const { return _protractorButton; }
    // The flyout attached to the pen button, and the pen selector it holds.
    QFrame* PenFlyout() const { return _penFlyout; }
    PenAndColorSelector* PenSettings() const { return _penSettings; }
    bool IsPenFlyoutOpen() const;

    // The buttons of the panel in panel order.
    QList<ToolbarImageButton*> GetButtons() const;
    // The last button in panel order that carries the tool, or null.
    ToolbarImageButton* GetButton(mq::Tools tool) const;
    void TurnOnTool(mq::Tools tool);
    void TurnOff(mq::Tools tool);
    void TurnOffExclusive(ToolbarImageButton* keep);
    void HideTool(mq::Tools tool);
    // The pen button's pictures for a colour name (any letter case), and the
    // pen flyout shows that colour; a name outside ColorImages changes nothing.
    void SetPenButtonColor(const QString& colorName);
    void InitTool();
    void ActivateLastActiveTool();
    ToolbarImageButton* GetLastActiveToolButton() const;
    void SetSizes(double size);
    void SetToolbarStyle(ToolbarStyle style);

    // The handlers, public so that they can be driven as the platform would.
    void Button_OnOnAction(QObject* sender, const mq::ButtonActionEventArgs& e);
    void PenButton_OnOnAction(QObject* sender, const mq::ButtonActionEventArgs& e);
    void PenSettings_OnPenSettingsChanged(QObject* sender, const mq::PenSettingsEventArgs& e);
    void PenOneSettings_SelectionCompleted(QObject* sender);
    void ToolbarControl_OnLoaded();

signals:
    void ToolSelected(QObject* sender, const mq::ToolSelectedEventEventArgs& e);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ToolbarImageButton* AddButton(mq::Tools tool, mq::ButtonType type, bool exclusive, const QString& picture,
                                  const QString& toolTip,
                                  mq::ToolbarButtonVisibility visibility = mq::ToolbarButtonVisibility::All);
    void ShowPenFlyout();
    // Turns a button on or off with its look and no request.
    static void ShowOn(ToolbarImageButton* button);
    static void ShowOff(ToolbarImageButton* button);
    void RememberLastActive(ToolbarImageButton* button);
    void Raise(mq::Tools tool, bool isOn, ToolParam param);

    ToolbarStyle _displayStyle = ToolbarStyle::Standard;
    ToolbarImageButton* _lastActiveButton = nullptr;
    QList<mq::Tools> _hiddenTools;
    QBoxLayout* _panel = nullptr;
    ToolbarImageButton* _penButton = nullptr;
    ToolbarImageButton* _eraserButton = nullptr;
    ToolbarImageButton* _laserButton = nullptr;
    ToolbarImageButton* _rulerButton = nullptr;
    ToolbarImageButton* _protractorButton = nullptr;
    QFrame* _penFlyout = nullptr;
    PenAndColorSelector* _penSettings = nullptr;
    // Set while the toolbar itself drives the pen selector, whose
    // announcements then are no choice of the user's.
    bool _drivingPenSettings = false;
    bool _loaded = false;
};

} // namespace mq
