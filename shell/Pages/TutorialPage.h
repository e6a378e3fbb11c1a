#pragma once

#include "platform/imaging/Bitmap.h"
#include "platform/ui/Frame.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;
class QStackedWidget;

namespace mq::platform {
class CustomTitleBar;
} // namespace mq::platform

namespace mq {

// A page to flip through tutorial pictures, with a return button and a title
// bar whose back button does the same: both go back in the frame it is shown
// in. It holds no pictures: its list starts empty and nothing fills it.
class TutorialPage : public QWidget {
    Q_OBJECT
public:
    explicit TutorialPage(platform::Frame* frame);

    platform::Frame* Frame() const { return _frame; }

    QList<platform::WriteableBitmap> Images;
    platform::CustomTitleBar* TitleBar = nullptr;
    QStackedWidget* TutorialFlipView = nullptr;
    QPushButton* ReturnButton = nullptr;

private:
    void GoBack();

    QPointer<platform::Frame> _frame;
};

} // namespace mq
