/*
 * Drives two linked colour pickers in a shown window with mouse, pen and touch input, and checks
 * what they display and what they raise. The set-up makes the pair partners and connects their
 * signals to lists kept by the fixture, so a test can act on one picker and then read the lists
 * and the checked buttons of both sides. Simulated input goes to the window at a widget's centre,
 * which leaves Qt to find the widget under it. Other tests call the pickers' methods directly, to
 * use names, senders or actions that a tap does not give. Parameterized fixtures run one test body
 * over several devices, names or sizes.
 */
#include "shell/Controls/ColorPicker.h"

#include "shell/Controls/PenAndColorSelector.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "tests/platform/PageViewTestSupport.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabletEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace mq {
namespace {

using platform::testing::TestStylus;
using platform::testing::TestTouchScreen;

using platform::testing::Device;
using platform::testing::DeviceName;

// The exact values that the names "red" and "blue" must give. Event arguments are compared as a
// whole, so a difference in one component fails a test.
const QColor Red(0xFF, 0, 0);
const QColor Blue(0, 0xB0, 0xF0);

// Two shown pickers, left and right of a page, made partners as the main
// page makes them, and what each raised.
class ColorPickerTest : public ::testing::Test {
protected:
    // Both pickers have to exist before either can be given its partner, and the link is set once
    // in each direction. The object names matter as well: the expected group names are these names
    // with "CPGroup" added.
    void SetUp() override {
        host = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(host.get());
        left = new ColorPicker;
        left->setObjectName("ColorPickerLeft");
        right = new ColorPicker;
        right->setObjectName("ColorPickerRight");
        layout->addWidget(left);
        layout->addStretch(1);
        layout->addWidget(right);
        left->SetPartner(right);
        right->SetPartner(left);
        host->resize(500, 700);
        host->show();
        // The tests need a native window to send input to and a finished layout to aim at, so
        // set-up stops here if the window is not exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        for (ColorPicker* picker : {left, right}) {
            // The lambda takes the picker by value because the loop variable changes on the next
            // pass. Colours go to one list per side, so a partner that wrongly announced a change
            // would show up in its own list.
            QObject::connect(picker, &ColorPicker::ColorSelected,
                             [this, picker](QObject* sender, const ColorPickerEventArgs& e) {
                                 EXPECT_EQ(sender, picker);
                                 (picker == left ? leftColors : rightColors).push_back(e);
                             });
            // Tools from both sides go into one list. A test that counts them therefore also
            // notices an event raised by the picker it did not touch.
            QObject::connect(picker, &ColorPicker::ToolSelected,
                             [this, picker](QObject* sender, const ToolSelectedEventEventArgs& e) {
                                 EXPECT_EQ(sender, picker);
                                 tools.push_back(e);
                             });
        }
    }

    QWindow* Window() const { return host->windowHandle(); }
    // The host is the top-level widget, so a point in its coordinates is also a point in the
    // window that receives the events.
    QPoint Centre(QWidget* widget) const { return widget->mapTo(host.get(), widget->rect().center()); }

    // Names come back in the order of ColorButtons. Returning all checked buttons, not just the
    // first, lets a test notice two checks at once as well as none.
    static std::vector<QString> Checked(const ColorPicker* picker) {
        std::vector<QString> names;
        for (QAbstractButton* button : picker->ColorButtons()) {
            if (button->isChecked())
                names.push_back(button->objectName());
        }
        return names;
    }

    void Pen(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        platform::testing::SendPenToWindow(Window(), type, at, buttons);
    }

    // Puts the pointer down on the target and leaves it down, so a test can look at what a press
    // alone causes. Release with the same device and target must follow to finish the gesture.
    void Press(Device device, QWidget* target) {
        const QPoint at = Centre(target);
        switch (device) {
        case Device::Mouse:
            QTest::mouseMove(Window(), at);
            QTest::mousePress(Window(), Qt::LeftButton, {}, at);
            break;
        case Device::Pen:
            // The pen hovers over the spot with no button before it touches, as a real pen reaches
            // a button.
            Pen(QEvent::TabletMove, at, Qt::NoButton);
            Pen(QEvent::TabletPress, at, Qt::LeftButton);
            break;
        case Device::Touch:
            // The touch sequence is a temporary object that sends its points when it is destroyed
            // at the end of the statement, so no commit call is needed.
            QTest::touchEvent(Window(), TestTouchScreen()).press(0, at);
            break;
        }
    }

    // Works out the centre again, so it hits the pressed point as long as the target has not moved
    // or changed size in between.
    void Release(Device device, QWidget* target) {
        const QPoint at = Centre(target);
        switch (device) {
        case Device::Mouse:
            QTest::mouseRelease(Window(), Qt::LeftButton, {}, at);
            break;
        case Device::Pen:
            // The tip is already up when a release is reported, hence no button.
            Pen(QEvent::TabletRelease, at, Qt::NoButton);
            break;
        case Device::Touch:
            QTest::touchEvent(Window(), TestTouchScreen()).release(0, at);
            break;
        }
    }

    void Tap(Device device, QWidget* target) {
        Press(device, target);
        Release(device, target);
    }

    // Aims at the button found by its exact object name; the name must be one of the picker's own,
    // since the result is used without a check.
    void Click(ColorPicker* picker, const QString& name) {
        QTest::mouseClick(Window(), Qt::LeftButton, {}, Centre(picker->ColorButton(name)));
    }

    // Owns both pickers: adding them to its layout makes them its children, so the plain pointers
    // below must not be deleted.
    std::unique_ptr<QWidget> host;
    ColorPicker* left = nullptr;
    ColorPicker* right = nullptr;
    std::vector<ColorPickerEventArgs> leftColors;
    std::vector<ColorPickerEventArgs> rightColors;
    std::vector<ToolSelectedEventEventArgs> tools;
};

TEST_F(ColorPickerTest, ShowsSixColourButtonsBetweenTwoRoundPageButtons) {
    ColorPicker picker;
    EXPECT_EQ(picker.CurrentColor(), QColor(0, 0, 0, 0));
    // A picker that never had a choice holds a null name. UncheckAll leaves an empty one instead,
    // and the tests keep the two apart.
    EXPECT_TRUE(picker.CurrentColorName().isNull());
    EXPECT_EQ(picker.Partner(), nullptr);

    QStringList names;
    for (QAbstractButton* button : left->ColorButtons()) {
        names << button->objectName();
        EXPECT_NE(qobject_cast<QRadioButton*>(button), nullptr);
        EXPECT_EQ(button->parentWidget(), left->ButtonGrid());
    }
    // Compares the order as well as the names, since the buttons are listed in this sequence.
    EXPECT_EQ(names, (QStringList{"black", "red", "green", "blue", "white", "violet"}));
    EXPECT_TRUE(Checked(left).empty());

    const struct {
        ToolbarImageButton* button;
        Tools tool;
    } pageButtons[] = {{left->PrevPageButton(), Tools::PrevPage}, {left->NextPageButton(), Tools::NextPage}};
    for (const auto& page : pageButtons) {
        EXPECT_EQ(page.button->Tool(), page.tool);
        EXPECT_EQ(page.button->ButtonAction(), ButtonType::PressedOnly);
        EXPECT_TRUE(page.button->IsRound());
        // A page button has a separate picture for on, off and disabled, and each must resolve to
        // something in the package; the name is printed for the one that does not.
        for (const QString& picture :
             {page.button->OnImageSource(), page.button->OffImageSource(), page.button->DisabledImageSource()})
            EXPECT_FALSE(ToolbarImageButton::ResolvePackagePicture(picture).isEmpty()) << picture.toStdString();
    }
    // Previous page above the colours, next page below them.
    const QRect grid = left->ButtonGrid()->geometry();
    EXPECT_LE(left->PrevPageButton()->geometry().bottom(), grid.top());
    EXPECT_GE(left->NextPageButton()->geometry().top(), grid.bottom());
}

TEST_F(ColorPickerTest, EachPickerGroupsItsButtonsUnderItsOwnName) {
    EXPECT_EQ(left->GroupName(), "ColorPickerLeftCPGroup");
    EXPECT_EQ(right->GroupName(), "ColorPickerRightCPGroup");
    for (QAbstractButton* button : right->ColorButtons())
        EXPECT_EQ(button->property("GroupName").toString(), "ColorPickerRightCPGroup");

    // A choice in one group leaves the other group's check alone.
    right->ChangeSelectedColor("blue");
    // ChangeSelectedColor does not reach the partner, so the sides now differ: blue on the right,
    // green on the left. The click on white that follows does reach it, which is why both then
    // show white.
    left->ChangeSelectedColor("green");
    QTest::mouseClick(Window(), Qt::LeftButton, {}, Centre(left->ColorButton("white")));
    EXPECT_EQ(Checked(left), std::vector<QString>{"white"});
    EXPECT_EQ(Checked(right), std::vector<QString>{"white"});
    // Without a partner the right picker has nobody to update, so its click on red leaves white on
    // the left.
    right->SetPartner(nullptr);
    QTest::mouseClick(Window(), Qt::LeftButton, {}, Centre(right->ColorButton("red")));
    EXPECT_EQ(Checked(left), std::vector<QString>{"white"});
    EXPECT_EQ(Checked(right), std::vector<QString>{"red"});
}

class ColorPickerByDevice : public ColorPickerTest, public ::testing::WithParamInterface<Device> {};

TEST_P(ColorPickerByDevice, AColourChosenOnOneSideIsShownOnTheOtherWithoutItAnnouncing) {
    Tap(GetParam(), left->ColorButton("red"));
    // Exactly one event is expected for pen and touch too, so a tap must not be counted again
    // through a mouse event made from it.
    ASSERT_EQ(leftColors.size(), 1u);
    EXPECT_EQ(leftColors[0], (ColorPickerEventArgs{Red, "red"}));
    EXPECT_EQ(left->CurrentColor(), Red);
    EXPECT_EQ(left->CurrentColorName(), "red");
    EXPECT_EQ(Checked(left), std::vector<QString>{"red"});
    EXPECT_EQ(right->CurrentColor(), Red);
    EXPECT_EQ(right->CurrentColorName(), "red");
    EXPECT_EQ(Checked(right), std::vector<QString>{"red"});
    // The partner took over the colour, its name and the check, but raised nothing. A listener
    // therefore hears of one choice once, from the side where it was made.
    EXPECT_TRUE(rightColors.empty());

    // And back the other way.
    Tap(GetParam(), right->ColorButton("blue"));
    ASSERT_EQ(rightColors.size(), 1u);
    EXPECT_EQ(rightColors[0], (ColorPickerEventArgs{Blue, "blue"}));
    EXPECT_EQ(Checked(left), std::vector<QString>{"blue"});
    // Still the single event from the first tap; being updated by the right side added none.
    EXPECT_EQ(leftColors.size(), 1u);
}

// One way of pressing one page button. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct PageCase {
    const char* name;
    Device device;
    bool next;
};

class ColorPickerPageButton : public ColorPickerTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ColorPickerPageButton, APressRaisesItsToolOnceOnWithABoxedTrue) {
    ToolbarImageButton* button = GetParam().next ? right->NextPageButton() : right->PrevPageButton();
    Press(GetParam().device, button);
    // Checked before the release, so it is the press itself that raises the tool.
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].Tool, GetParam().next ? Tools::NextPage : Tools::PrevPage);
    EXPECT_TRUE(tools[0].IsOn);
    // The parameter is a variant, and get_if gives null when it holds another type. The assertion
    // has to come before the pointer is read.
    const bool* boxed = std::get_if<bool>(&tools[0].Param);
    ASSERT_NE(boxed, nullptr);
    EXPECT_TRUE(*boxed);
    Release(GetParam().device, button);
    EXPECT_EQ(tools.size(), 1u);
    // The button falls back to off on release, and no second event reports that.
    EXPECT_FALSE(button->IsOn());
    EXPECT_TRUE(leftColors.empty());
    EXPECT_TRUE(rightColors.empty());

    // Every press reports on.
    Tap(GetParam().device, button);
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_TRUE(tools[1].IsOn);
}

// Both buttons are tried with the mouse; pen and touch are tried on one button each.
INSTANTIATE_TEST_SUITE_P(ColorPicker, ColorPickerPageButton,
                         ::testing::Values(PageCase{"PrevByMouse", Device::Mouse, false},
                                           PageCase{"NextByMouse", Device::Mouse, true},
                                           PageCase{"PrevByPen", Device::Pen, false},
                                           PageCase{"NextByTouch", Device::Touch, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColorPickerTest, OnlyAPressOfAPageButtonReportsOn) {
    // Calling the handler directly lets the test choose the action. ClickedOn still raises the
    // tool, but with IsOn false, and the parameter still holds a bool.
    left->PageButton_OnOnAction(left->NextPageButton(), ButtonActionEventArgs{DualStateButtonAction::ClickedOn});
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].Tool, Tools::NextPage);
    EXPECT_FALSE(tools[0].IsOn);
    EXPECT_EQ(std::get_if<bool>(&tools[0].Param) != nullptr, true);

    // Anything but a toolbar image button is ignored.
    QWidget other;
    // PressedOff is passed here with a plain widget and then with null. The count stays at one, so
    // the sender's type decides before the action matters.
    left->PageButton_OnOnAction(&other, ButtonActionEventArgs{DualStateButtonAction::PressedOff});
    left->PageButton_OnOnAction(nullptr, ButtonActionEventArgs{DualStateButtonAction::PressedOff});
    EXPECT_EQ(tools.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ColorPicker, ColorPickerByDevice, ::testing::Values(Device::Mouse, Device::Pen, Device::Touch),
                         [](const auto& info) { return DeviceName(info.param); });

TEST_F(ColorPickerTest, TheColourAlreadyShownRaisesNothingAndLeavesThePartnerAlone) {
    Click(left, "red");
    ASSERT_EQ(leftColors.size(), 1u);
    // The partner shows another colour meanwhile, as after a choice in the pen flyout.
    right->ChangeSelectedColor("blue");
    // The left picker still holds red, so this click is no change for it. Had it been passed on,
    // the right side would have gone from blue to red.
    Click(left, "red");
    EXPECT_EQ(leftColors.size(), 1u);
    EXPECT_EQ(right->CurrentColor(), Blue);
    EXPECT_EQ(Checked(right), std::vector<QString>{"blue"});
    EXPECT_EQ(Checked(left), std::vector<QString>{"red"});

    // Once nothing is chosen, the same colour is a new choice.
    left->UncheckAll();
    Click(left, "red");
    ASSERT_EQ(leftColors.size(), 2u);
    EXPECT_EQ(leftColors[1], (ColorPickerEventArgs{Red, "red"}));
    EXPECT_EQ(Checked(right), std::vector<QString>{"red"});
    EXPECT_TRUE(rightColors.empty());
}

TEST_F(ColorPickerTest, UncheckAllClearsTheChoiceWithoutAnnouncing) {
    left->ChangeSelectedColor("violet");
    left->UncheckAll();
    EXPECT_EQ(left->CurrentColorName(), "");
    // A null QString also compares equal to "", so the line above cannot tell a cleared name from
    // one never set; this one does.
    EXPECT_FALSE(left->CurrentColorName().isNull());
    EXPECT_EQ(left->CurrentColor(), QColor(Qt::transparent));
    EXPECT_TRUE(Checked(left).empty());
    EXPECT_TRUE(leftColors.empty());

    // The colour the pickers follow comes back with ChangeSelectedColor, still unannounced.
    left->ChangeSelectedColor("violet");
    EXPECT_EQ(Checked(left), std::vector<QString>{"violet"});
    // Raises the colour and name already stored, which makes up for the silent change before it.
    left->NotifyColorSelection();
    ASSERT_EQ(leftColors.size(), 1u);
    EXPECT_EQ(leftColors[0], (ColorPickerEventArgs{QColor(0xFF, 0x66, 0xFF), "violet"}));
}

// A name handed to ChangeSelectedColor and what must be stored, shown and checked afterwards. The
// stored name is kept apart from the given one because letter case can change: "Blue" is stored as
// "blue".
struct ChangeCase {
    const char* name;
    QString colorName;
    QString storedName;
    QColor color;
    std::vector<QString> checked;
};

class ColorPickerChange : public ColorPickerTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ColorPickerChange, ChangeSelectedColorStoresTheNameAndChecksOnlyAnExactMatch) {
    // Starting from green gives each case a check to clear. "orange" must leave no button checked,
    // although the name is stored and the colour becomes black.
    left->ChangeSelectedColor("green");
    left->ChangeSelectedColor(GetParam().colorName);
    EXPECT_EQ(left->CurrentColorName(), GetParam().storedName);
    EXPECT_EQ(left->CurrentColor(), GetParam().color);
    EXPECT_EQ(Checked(left), GetParam().checked);
    EXPECT_TRUE(leftColors.empty());
    EXPECT_TRUE(rightColors.empty());
    EXPECT_TRUE(Checked(right).empty());
}

INSTANTIATE_TEST_SUITE_P(ColorPicker, ColorPickerChange,
                         ::testing::Values(ChangeCase{"Red", "red", "red", Red, {"red"}},
                                           ChangeCase{"White", "white", "white", QColor(Qt::white), {"white"}},
                                           // The colour is found in any letter case; the button only by its exact name.
                                           ChangeCase{"CapitalLetters", "Blue", "blue", Blue, {}},
                                           ChangeCase{"Unknown", "orange", "orange", QColor(Qt::black), {}},
                                           ChangeCase{"Empty", "", "", QColor(Qt::black), {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColorPickerTest, AClickFromAnythingButARadioButtonIsIgnored) {
    QPushButton notARadio;
    // It carries the name of a real colour, so only its type can be the reason for ignoring it.
    notARadio.setObjectName("red");
    left->ColorButtonClicked(&notARadio);
    left->ColorButtonClicked(nullptr);
    EXPECT_TRUE(leftColors.empty());
    EXPECT_TRUE(left->CurrentColorName().isNull());
    EXPECT_TRUE(Checked(right).empty());
}

TEST_F(ColorPickerTest, ARadioButtonWithAnotherNameGivesBlack) {
    QRadioButton odd;
    odd.setObjectName("orange");
    // The sender need not be one of the picker's own buttons. Its name is stored, announced with
    // black and handed to the partner, where no button matches it.
    left->ColorButtonClicked(&odd);
    ASSERT_EQ(leftColors.size(), 1u);
    EXPECT_EQ(leftColors[0], (ColorPickerEventArgs{QColor(Qt::black), "orange"}));
    EXPECT_EQ(right->CurrentColorName(), "orange");
    EXPECT_TRUE(Checked(right).empty());
}

// A button size in pixels with the picker width and button margin it must lead to.
struct SizeCase {
    int size;
    int width;
    double margin;
};

class ColorPickerSizes : public ColorPickerTest, public ::testing::WithParamInterface<SizeCase> {};

// The width is one and a half times the size with the fraction dropped: 41 gives 61, not 61.5, and
// 1 gives 1. The margin is a fifth of the size and keeps its fraction, so 41 gives 8.2.
TEST_P(ColorPickerSizes, SetSizesGivesTheWidthAndMarginsByIntegerRules) {
    const SizeCase& c = GetParam();
    left->SetSizes(c.size);
    // Lets pending layout work run, since the geometry read below would otherwise be the old one.
    QCoreApplication::processEvents();
    EXPECT_EQ(left->width(), c.width);
    EXPECT_DOUBLE_EQ(left->ButtonMargin(), c.margin);
    for (QAbstractButton* button : left->ColorButtons())
        EXPECT_EQ(button->size(), QSize(c.size, c.size));
    for (ToolbarImageButton* button : {left->PrevPageButton(), left->NextPageButton()})
        EXPECT_EQ(button->size(), QSize(c.size, c.size));

    // Every button sits inside the picker, a margin's width or more from its neighbours.
    std::vector<QRect> rects{left->PrevPageButton()->geometry()};
    for (QAbstractButton* button : left->ColorButtons())
        rects.push_back(QRect(button->mapTo(left, QPoint(0, 0)), button->size()));
    rects.push_back(left->NextPageButton()->geometry());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(left->rect().contains(rects[i])) << i;
        if (i > 0) {
            // QRect::bottom() is the last row inside the rectangle, so a further 1 is taken off to
            // get the free rows between. Two margins meet there: size 54 needs at least 21 rows,
            // from 21.6.
            EXPECT_GE(rects[i].top() - rects[i - 1].bottom() - 1, static_cast<int>(2 * c.margin)) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ColorPicker, ColorPickerSizes,
                         ::testing::Values(SizeCase{54, 81, 10.8}, SizeCase{41, 61, 8.2}, SizeCase{40, 60, 8.0},
                                           SizeCase{1, 1, 0.2}),
                         [](const auto& info) { return "Size" + std::to_string(info.param.size); });

TEST_F(ColorPickerTest, EnableToolEnablesOnePageButtonShownOff) {
    // Both buttons start on and disabled, so the test can see that EnableTool resets both states,
    // and does so for one button only.
    for (ToolbarImageButton* button : {left->PrevPageButton(), left->NextPageButton()}) {
        button->SetIsOn(true);
        button->SetIsDisabled(true);
        button->ShowDisabledState();
    }
    left->EnableTool(Tools::NextPage);
    ToolbarImageButton* next = left->NextPageButton();
    EXPECT_FALSE(next->IsDisabled());
    EXPECT_FALSE(next->IsOn());
    // The remembered state must be off too, not just the current one.
    EXPECT_FALSE(next->RememberedState());
    EXPECT_EQ(next->Look(), (ButtonLook{false, true, false, ButtonBackgroundState::Off}));
    EXPECT_TRUE(left->PrevPageButton()->IsDisabled());

    // Any other tool means the previous-page button.
    left->EnableTool(Tools::Undo);
    EXPECT_FALSE(left->PrevPageButton()->IsDisabled());
    EXPECT_EQ(left->PrevPageButton()->Look(), (ButtonLook{false, true, false, ButtonBackgroundState::Off}));

    // An enabled button takes presses again.
    Tap(Device::Mouse, next);
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].Tool, Tools::NextPage);
}

TEST_F(ColorPickerTest, ADisabledPageButtonRaisesNothing) {
    ToolbarImageButton* prev = left->PrevPageButton();
    prev->SetIsDisabled(true);
    prev->ShowDisabledState();
    Tap(Device::Mouse, prev);
    // Touch is tried as well as the mouse because the two reach the button as different kinds of
    // event.
    Tap(Device::Touch, prev);
    EXPECT_TRUE(tools.empty());
}

} // namespace
} // namespace mq
