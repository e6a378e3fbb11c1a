#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedLayout;

namespace mq::platform {

enum class NavigationMode { New, Back };

// A system back request; a subscriber that acts on it sets Handled, so that
// the ones after it leave it alone.
struct BackRequestedEventArgs {
    bool Handled = false;
};

// Shows one page at a time and keeps the pages it came from. Navigate shows a
// new page and keeps the one shown before on the back stack, hidden but
// whole; GoBack lets the shown page go and shows the one before it again as
// it was left.
//
// Alt+Left, the Back key and a mouse's back button anywhere in the frame are
// the system back request: the frame raises BackRequested and does nothing
// else itself, so each page decides what back means.
class Frame : public QWidget {
    Q_OBJECT
public:
    // Makes the page, a child of the frame it is given.
    using PageFactory = std::function<QWidget*(Frame* frame)>;

    explicit Frame(QWidget* parent = nullptr);
    ~Frame() override;

    // The page made by the factory, shown; null when the factory made none,
    // and then nothing changed.
    QWidget* Navigate(const PageFactory& factory);
    template <typename T> T* Navigate() {
        return static_cast<T*>(Navigate([](Frame* frame) -> QWidget* { return new T(frame); }));
    }

    // The page shown, or null.
    QWidget* Content() const;
    bool CanGoBack() const { return BackStackDepth() > 0; }
    int BackStackDepth() const;
    // The shown page goes (deleted once control returns to the event loop, so
    // a page may call this from its own handlers); false when there is no
    // page to go back to, and then nothing changes.
    bool GoBack();

    // Raises BackRequested; true when a subscriber handled it.
    bool RequestBack();

signals:
    void Navigated(QWidget* content, mq::platform::NavigationMode mode);
    void BackRequested(mq::platform::BackRequestedEventArgs& e);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStackedLayout* _layout;
    // Oldest first; the last is the page shown.
    QList<QPointer<QWidget>> _pages;
};

} // namespace mq::platform
