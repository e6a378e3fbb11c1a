#pragma once

#include "platform/ui/Frame.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace mq::platform {
class CustomTitleBar;
} // namespace mq::platform

namespace mq {

// A page about the application: a title bar with a back button, the
// application's icon, its name and its version. Both the title bar's back
// button and the system back request go back in the frame it is shown in.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(platform::Frame* frame);

    platform::Frame* Frame() const { return _frame; }

    platform::CustomTitleBar* TitleBar = nullptr;
    QLabel* AppFontIcon = nullptr;
    QLabel* AppNameTextBlock = nullptr;
    QLabel* VersionTextBlock = nullptr;

private:
    void AboutPage_BackRequested(platform::BackRequestedEventArgs& e);
    void TitleBar_BackButtonClick();

    QPointer<platform::Frame> _frame;
};

} // namespace mq
