#pragma once

#include <QTimer>
#include <QWidget>

namespace mq::BingImageSearch {

// A small turning arc that says "working", drawn as large as the widget's
// smaller side allows. Shown only while active.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget* parent = nullptr);

    bool IsActive() const { return _timer.isActive(); }
    void SetIsActive(bool active);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer _timer;
    int _angle = 0;
};

} // namespace mq::BingImageSearch
