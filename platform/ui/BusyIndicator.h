#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

namespace mq::platform {

// Covers a widget while a long operation runs: a spinning arc with the header
// text under it, centred, and no pointer input reaches what it covers. Not
// busy, it is hidden and does not animate.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    // Covers `covered`, following its size; it is a child of it.
    explicit BusyIndicator(QWidget* covered);

    QString Header() const { return _header; }
    void SetHeader(const QString& header);
    bool IsBusy() const { return _isBusy; }
    void SetIsBusy(bool busy);
    // Stored for the page's settings; the look is always the spinning arc.
    int AnimationType() const { return _animationType; }
    void SetAnimationType(int type) { _animationType = type; }

    // Qt side: whether the arc is turning, and its angle in degrees.
    bool IsAnimating() const { return _timer.isActive(); }
    int Angle() const { return _angle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Advance();

    QString _header;
    bool _isBusy = false;
    int _animationType = 0;
    int _angle = 0;
    QTimer _timer;
};

} // namespace mq::platform
