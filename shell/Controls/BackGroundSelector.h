#pragma once

#include "shell/Controls/PageBackgroundImageEvent.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace mq {

// The page background picker: four pictures that ship with the application
// and a browse button for a picture file. It only produces the picture; the
// main page hands it to the background selector tool.
class BackGroundSelector : public QWidget {
    Q_OBJECT
public:
    // The type of UpdatePageBackground.
    using UpdatePageBackgroundEvent = void(QObject* sender, const PageBackgroundImageEvent& e);

    // The package pictures offered, by name, in button order.
    static inline const QStringList PictureNames{QStringLiteral("BgPlain"), QStringLiteral("BgRuled"),
                                                 QStringLiteral("BgSquared"), QStringLiteral("BgDotted")};
    // Big enough for a finger or a pen tip.
    static constexpr int MinimumTarget = 64;
    static inline const QSize ThumbnailSize{128, 72};

    explicit BackGroundSelector(QWidget* parent = nullptr);

    // The four picture buttons; each one's "Tag" property is its picture's name.
    const QList<QAbstractButton*>& PictureButtons() const { return _pictureButtons; }
    QAbstractButton* BrowseButton() const { return _browseButton; }

    // The click handlers; neither waits for the picture.
    void Bg_OnClick(QObject* sender);
    void BrowseButton_OnClick();

    // What the handlers start: each raises UpdatePageBackground with the
    // picture, and nothing when there is none to give.
    QCoro::Task<void> ChooseNamedPicture(QString name);
    QCoro::Task<void> BrowseForPicture();

signals:
    void UpdatePageBackground(QObject* sender, const mq::PageBackgroundImageEvent& e);

private:
    QList<QAbstractButton*> _pictureButtons;
    QAbstractButton* _browseButton = nullptr;
};

} // namespace mq
