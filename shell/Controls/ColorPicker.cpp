/*
 * Builds the strip of colour and page buttons and keeps the checked button, the current colour
 * with its name and the partner picker in step. A click goes through ColorButtonClicked, which
 * updates the partner silently, stores the choice and then raises ColorSelected. Changes made from
 * code go through ChangeSelectedColor or UncheckAll, which raise nothing, so two partnered pickers
 * cannot call each other in a loop. The page buttons touch no colour state; their actions are
 * passed on as ToolSelected.
 */
#include "shell/Controls/ColorPicker.h"

#include "book/ColorUtils.h"
#include "shell/Controls/PenAndColorSelector.h"
#include "shell/Controls/ToolbarImageButton.h"

#include <QButtonGroup>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

namespace mq {

ColorPicker::ColorPicker(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    _prevPageButton = MakePageButton(Tools::PrevPage, QStringLiteral("prev-page"));
    _prevPageButton->setObjectName(QStringLiteral("PrevPageButton"));
    _prevPageButton->setToolTip(QStringLiteral("Previous page (Page Up)"));
    layout->addWidget(_prevPageButton, 0, Qt::AlignHCenter);

    _buttonGrid = new QWidget(this);
    _buttonGrid->setObjectName(QStringLiteral("ButtonGrid"));
    auto* gridLayout = new QVBoxLayout(_buttonGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    _group = new QButtonGroup(this);
    for (const QString& name : ColorNames) {
        auto* button = new ColorRadioButton(name, _buttonGrid);
        // Exclusivity is left to the button group, whose rule CheckOnly can lift for a moment.
        button->setAutoExclusive(false);
        _group->addButton(button);
        // Connected to clicked, which setChecked does not emit, so a button checked by CheckOnly
        // does not come back here as a user's choice.
        connect(button, &QAbstractButton::clicked, this, [this, button] { ColorButtonClicked(button); });
        gridLayout->addWidget(button, 0, Qt::AlignHCenter);
        _colorButtons.append(button);
    }
    layout->addWidget(_buttonGrid, 0, Qt::AlignHCenter);

    _nextPageButton = MakePageButton(Tools::NextPage, QStringLiteral("next-page"));
    _nextPageButton->setObjectName(QStringLiteral("NextPageButton"));
    _nextPageButton->setToolTip(QStringLiteral("Next page (Page Down)"));
    layout->addWidget(_nextPageButton, 0, Qt::AlignHCenter);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes last because it sizes the colour buttons, both page buttons and the grid's layout,
    // which must all exist by then.
    SetSizes(DefaultButtonSize);
}

ToolbarImageButton* ColorPicker::MakePageButton(Tools tool, const QString& picture) {
    auto* button = new ToolbarImageButton(this);
    // The tool is kept on the button, and PageButton_OnOnAction reads it back from the sender, so
    // one handler serves both buttons.
    button->SetTool(tool);
    button->SetButtonAction(ButtonType::PressedOnly);
    button->SetOnImageSource(QStringLiteral("/images/%1-on.png").arg(picture));
    button->SetOffImageSource(QStringLiteral("/images/%1-off.png").arg(picture));
    // The main page disables the page buttons at either end of the book.
    button->SetDisabledImageSource(QStringLiteral("/images/%1-disabled.png").arg(picture));
    button->EnableRoundButton();
    connect(button, &ToolbarImageButton::OnAction, this,
            [this](QObject* sender, const ButtonActionEventArgs& e) { PageButton_OnOnAction(sender, e); });
    return button;
}

ColorRadioButton* ColorPicker::ColorButton(const QString& name) const {
    for (ColorRadioButton* button : _colorButtons) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

QString ColorPicker::GroupName() const {
    return _group->objectName();
}

void ColorPicker::CheckOnly(const QString& name) {
    // An exclusive group refuses to uncheck its checked button, and a name
    // that no button carries must leave none checked.
    _group->setExclusive(false);
    for (ColorRadioButton* button : _colorButtons)
        button->setChecked(button->objectName() == name);
    _group->setExclusive(true);
}

void ColorPicker::ChangeSelectedColor(QString name) {
    // The stored name is lower-cased while the buttons are matched on the name as given: "Red" is
    // stored as "red" but does not check a button named "red".
    _currentColorName = name.toLower();
    _currentColor = ColorUtils::ColorFromName(name);
    CheckOnly(name);
}

void ColorPicker::NotifyColorSelection() {
    emit ColorSelected(this, ColorPickerEventArgs{_currentColor, _currentColorName});
}

void ColorPicker::UncheckAll() {
    _currentColorName = QStringLiteral("");
    // Back to transparent, so that the same-colour test in ColorButtonClicked lets the colour
    // chosen before be picked and announced again.
    _currentColor = QColor(Qt::transparent);
    CheckOnly(QString());
}

void ColorPicker::EnableTool(Tools tool) {
    ToolbarImageButton* button = tool == Tools::NextPage ? _nextPageButton : _prevPageButton;
    button->SetIsDisabled(false);
    button->ShowState(false);
}

void ColorPicker::SetSizes(int size) {
    // Whole-number arithmetic: size 54 gives 54 + 27 = 81, and size 53 gives 53 + 26 = 79.
    setFixedWidth(size + (size * 20) / 40);
    _buttonMargin = (8.0 * size) / 40;
    // Widgets sit on whole pixels; the margins are kept exactly and laid out rounded.
    const int margin = static_cast<int>(std::lround(_buttonMargin));
    // Rounded from the exact margin, not doubled from the rounded one: size 53 has a margin of
    // 10.6, laid out as 11, and a gap of 21.2, laid out as 21.
    const int between = static_cast<int>(std::lround(2 * _buttonMargin));
    for (ColorRadioButton* button : _colorButtons)
        button->setFixedSize(size, size);
    _buttonGrid->layout()->setSpacing(between);
    for (ToolbarImageButton* button : {_prevPageButton, _nextPageButton})
        button->SetSize(size, size);
    layout()->setSpacing(between);
    layout()->setContentsMargins(0, margin, 0, margin);
    updateGeometry();
    adjustSize();
}

void ColorPicker::ColorButtonClicked(QObject* sender) {
    const auto* button = qobject_cast<const QRadioButton*>(sender);
    if (!button)
        return;
    const QString name = button->objectName();
    const QColor color = ColorUtils::ColorFromName(name);
    // Compares alpha too, so opaque black still counts as new against the transparent black a
    // picker starts with. A second click on the current colour ends here and raises nothing.
    if (color.rgba() == _currentColor.rgba())
        return;
    // The partner changes before ColorSelected is raised, so a listener finds both pickers showing
    // the same colour.
    if (_partner)
        _partner->ChangeSelectedColor(name);
    _currentColor = color;
    _currentColorName = name;
    NotifyColorSelection();
}

void ColorPicker::PageButton_OnOnAction(QObject* sender, const ButtonActionEventArgs& e) {
    const auto* button = qobject_cast<const ToolbarImageButton*>(sender);
    if (!button)
        return;
    emit ToolSelected(this, ToolSelectedEventEventArgs{button->Tool(), e.Action == DualStateButtonAction::PressedOff,
                                                       ToolParam(true)});
}

void ColorPicker::ColorPicker_OnLoaded() {
    // Named after the picker, so that the two pickers' buttons form separate groups.
    const QString groupName = objectName() + QStringLiteral("CPGroup");
    _group->setObjectName(groupName);
    // The grid's children include its layout as well as the buttons; the cast skips it.
    for (QObject* child : _buttonGrid->children()) {
        if (auto* button = qobject_cast<QRadioButton*>(child))
            button->setProperty("GroupName", groupName);
    }
    _prevPageButton->EnableRoundButton();
    _nextPageButton->EnableRoundButton();
    _prevPageButton->updateGeometry();
    _nextPageButton->updateGeometry();
    updateGeometry();
}

void ColorPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from being minimised is no new load.
    if (!event->spontaneous())
        ColorPicker_OnLoaded();
}

} // namespace mq
