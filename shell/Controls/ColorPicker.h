#pragma once

#include "shell/Controls/ButtonActionEventArgs.h"
#include "shell/Controls/ColorEventArgs.h"
#include "shell/Toolbar/ToolSelectedEventEventArgs.h"
#include "shell/Toolbar/Tools.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace mq {

class ColorRadioButton;
class ToolbarImageButton;

// A strip beside the page: the previous-page button, six colour buttons and
// the next-page button. The main page shows two, one at each side, made
// partners so that both show the colour chosen in either.
class ColorPicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(mq::ColorPicker* Partner READ Partner WRITE SetPartner)
public:
    // The colour buttons, top to bottom.
    static inline const QStringList ColorNames{QStringLiteral("black"), QStringLiteral("red"),
                                               QStringLiteral("green"), QStringLiteral("blue"),
                                               QStringLiteral("white"), QStringLiteral("violet")};
    // The button size a picker has until the page sizes it.
    static constexpr int DefaultButtonSize = 54;

    explicit ColorPicker(QWidget* parent = nullptr);

    // Transparent black until a colour is chosen, transparent after UncheckAll.
    QColor CurrentColor() const { return _currentColor; }
    // Null until a colour is chosen, empty after UncheckAll.
    QString CurrentColorName() const { return _currentColorName; }

    // The other picker, whose buttons follow this one's choice.
    ColorPicker* Partner() const { return _partner; }
    void SetPartner(ColorPicker* partner) { _partner = partner; }

    // Shows a colour as chosen, without announcing it: the button whose name
    // is exactly the one given is checked, every other one unchecked.
    void ChangeSelectedColor(QString name);
    // Raises ColorSelected with the current colour and name.
    void NotifyColorSelection();
    // No colour chosen, no button checked; raises nothing.
    void UncheckAll();
    // Enables the next-page button for NextPage, the previous-page button
    // for any other tool, shown off.
    void EnableTool(mq::Tools tool);
    // Colour buttons and page buttons size x size, each with a margin of a
    // fifth of the size around it; the picker half as wide again as a button.
    void SetSizes(int size);
    double ButtonMargin() const { return _buttonMargin; }

    ToolbarImageButton* PrevPageButton() const { return _prevPageButton; }
    ToolbarImageButton* NextPageButton() const { return _nextPageButton; }
    QWidget* ButtonGrid() const { return _buttonGrid; }
    const QList<ColorRadioButton*>& ColorButtons() const { return _colorButtons; }
    ColorRadioButton* ColorButton(const QString& name) const;
    // "<object name>CPGroup", given when the picker is first shown.
    QString GroupName() const;

    // The handlers, public so that they can be driven as the platform would.
    void ColorButtonClicked(QObject* sender);
    void PageButton_OnOnAction(QObject* sender, const mq::ButtonActionEventArgs& e);
    void ColorPicker_OnLoaded();

signals:
    void ColorSelected(QObject* sender, const mq::ColorPickerEventArgs& e);
    void ToolSelected(QObject* sender, const mq::ToolSelectedEventEventArgs& e);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ToolbarImageButton* MakePageButton(mq::Tools tool, const QString& picture);
    void CheckOnly(const QString& name);

    QColor _currentColor{0, 0, 0, 0};
    QString _currentColorName;
    QPointer<ColorPicker> _partner;
    QWidget* _buttonGrid = nullptr;
    QButtonGroup* _group = nullptr;
    ToolbarImageButton* _prevPageButton = nullptr;
    QList<ColorRadioButton*> _colorButtons;
    ToolbarImageButton* _nextPageButton = nullptr;
    double _buttonMargin = 0;
};

} // namespace mq
