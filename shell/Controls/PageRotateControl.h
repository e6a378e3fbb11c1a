#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

namespace mq {

// The page display rotation a person picked, in degrees.
struct PageRotationEventArgs {
    double Angle = 0;

    friend bool operator==(const PageRotationEventArgs&, const PageRotationEventArgs&) = default;
};

// Four buttons, one per quarter turn of the page display. Each button's
// "Tag" property holds its angle as a double; a click raises RotationSelected
// with that angle. It turns nothing itself.
class PageRotateControl : public QWidget {
    Q_OBJECT
public:
    // The type of RotationSelected.
    using PageRotationEvent = void(QObject* sender, const PageRotationEventArgs& e);

    explicit PageRotateControl(QWidget* parent = nullptr);

    // In the order 0, 90, 180, 270 degrees.
    QList<QPushButton*> RotationButtons;

signals:
    void RotationSelected(QObject* sender, const mq::PageRotationEventArgs& e);

private:
    void RotationButton_Click(QPushButton* button);
};

} // namespace mq
