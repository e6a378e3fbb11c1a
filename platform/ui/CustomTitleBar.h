#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace mq::platform {

// The title bar of a page: a back button and the page's title in a text
// block. The back button shows only when asked for; its click is reported
// and nothing else happens, the page decides what back means.
class CustomTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit CustomTitleBar(QWidget* parent = nullptr);

    QString Title() const;
    void SetTitle(const QString& title);
    bool IsBackButtonVisible() const { return _backButtonVisible; }
    void SetIsBackButtonVisible(bool visible);

    QLabel* TitleTextBlock = nullptr;
    QToolButton* BackButton = nullptr;

signals:
    void BackButtonClick();

private:
    bool _backButtonVisible = false;
};

} // namespace mq::platform
