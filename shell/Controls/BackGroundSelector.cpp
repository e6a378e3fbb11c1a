/*
 * Builds a grid of picture buttons with a browse button beneath, and turns a click on either into
 * an UpdatePageBackground signal carrying a bitmap. Click handlers start a coroutine and return at
 * once, so the widget may be gone when loading, picking or resizing ends; each coroutine therefore
 * rechecks a QPointer to the widget before it emits. A packaged picture is emitted as loaded,
 * while a browsed one is first shrunk when it exceeds the page. A cancelled picker or a null
 * bitmap ends the work without a signal.
 */
#include "shell/Controls/BackGroundSelector.h"

#include "book/DrawingPersistence.h"
#include "book/ImageResizer.h"
#include "book/ImageUtils.h"
#include "platform/core/FireAndForget.h"
#include "platform/imaging/PackageAssets.h"
#include "platform/ui/FileOpenPicker.h"
#include "shell/Global.h"

#include <QBuffer>
#include <QGridLayout>
#include <QIcon>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

Q_LOGGING_CATEGORY(lcBackgroundPicker, "mq.backgroundpicker")

namespace mq {

namespace {

// A small picture of a package picture for its button; none when it cannot be read.
QIcon Thumbnail(const QString& name, QSize size) {
    // A failure here must not escape into the constructor: the button then simply has no icon and
    // still shows its label.
    try {
        QByteArray bytes = platform::ReadPackageAsset(QStringLiteral("Images/%1.png").arg(name));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "png");
        // Scales to exactly this size without keeping the proportions, so a picture of another
        // shape comes out stretched.
        reader.setScaledSize(size);
        const QImage image = reader.read();
        if (!image.isNull())
            return QIcon(QPixmap::fromImage(image));
    } catch (...) {
        qCDebug(lcBackgroundPicker) << "no thumbnail for" << name << platform::CurrentExceptionText();
    }
    return {};
}

} // namespace

BackGroundSelector::BackGroundSelector(QWidget* parent) : QWidget(parent) {
    // Matched to PictureNames by position, so both lists must keep the same order; a name beyond
    // the last label gets an empty text.
    const QStringList labels{tr("Plain"), tr("Ruled"), tr("Squared"), tr("Dotted")};
    auto* layout = new QGridLayout(this);
    const QSize target(std::max(MinimumTarget, ThumbnailSize.width() + 16),
                       std::max(MinimumTarget, ThumbnailSize.height() + 36));
    for (int i = 0; i < PictureNames.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setProperty("Tag", PictureNames[i]);
        button->setObjectName(PictureNames[i]);
        button->setText(labels.value(i));
        button->setToolTip(labels.value(i));
        button->setIcon(Thumbnail(PictureNames[i], ThumbnailSize));
        button->setIconSize(ThumbnailSize);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumSize(target);
        connect(button, &QAbstractButton::clicked, this, [this, button] { Bg_OnClick(button); });
        // Two per row: index 3 lands in row 1, column 1. A fifth picture would fall into row 2,
        // which the browse button occupies.
        layout->addWidget(button, i / 2, i % 2);
        _pictureButtons.append(button);
    }
    auto* browse = new QPushButton(tr("Browse..."), this);
    browse->setObjectName(QStringLiteral("BrowseButton"));
    browse->setMinimumHeight(MinimumTarget);
    connect(browse, &QAbstractButton::clicked, this, [this] { BrowseButton_OnClick(); });
    layout->addWidget(browse, 2, 0, 1, 2);
    _browseButton = browse;
}

void BackGroundSelector::Bg_OnClick(QObject* sender) {
    const QString name = sender ? sender->property("Tag").toString() : QString();
    platform::FireAndForget(ChooseNamedPicture(name), "choosing a background picture");
}

void BackGroundSelector::BrowseButton_OnClick() {
    platform::FireAndForget(BrowseForPicture(), "browsing for a background picture");
}

// The name is taken by value because the coroutine still needs it after Bg_OnClick has returned
// and its local string is gone.
QCoro::Task<void> BackGroundSelector::ChooseNamedPicture(QString name) {
    QPointer<BackGroundSelector> self(this);
    platform::WriteableBitmap picture;
    bool failed = false;
    try {
        picture = co_await DrawingPersistence::GetNamedImage(name);
    } catch (...) {
        qCDebug(lcBackgroundPicker) << "background picture" << name
                                    << "unavailable:" << platform::CurrentExceptionText();
        failed = true;
    }
    if (failed || !self || picture.isNull())
        co_return;
    emit UpdatePageBackground(this, PageBackgroundImageEvent(picture));
}

// Nothing is caught here, so an exception from loading or resizing ends the coroutine before the
// signal.
QCoro::Task<void> BackGroundSelector::BrowseForPicture() {
    QPointer<BackGroundSelector> self(this);
    platform::FileOpenPicker picker(this);
    picker.ViewMode = platform::PickerViewMode::Thumbnail;
    picker.SuggestedStartLocation = platform::PickerLocationId::PicturesLibrary;
    picker.FileTypeFilter = {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".bmp")};
    const std::optional<platform::StorageFile> file = co_await picker.PickSingleFileAsync();
    if (!self || !file)
        co_return;

    platform::WriteableBitmap picture = co_await ImageUtils::LoadWritableBitmapAsync(*file);
    if (!self || picture.isNull())
        co_return;

    // Fitted to the page height first: a picture both taller and much wider
    // than the page keeps the page height and may stay wider than the page.
    const qint64 w = picture.width();
    // Held in 64 bits so that the products below are computed wide and cannot overflow an int.
    const qint64 h = picture.height();
    if (h > Global::PageHeight) {
        // Keeps the proportions, rounding down: were the page 1000 high, a 3000 by 2000 picture
        // would become 1500 by 1000.
        const int width = static_cast<int>(Global::PageHeight * w / h);
        picture = co_await ImageResizer::ResizeImage(picture, width, Global::PageHeight,
                                                     platform::BitmapInterpolationMode::Fant,
                                                     ImageResizer::ImageEncoderType::PNG);
    } else if (w > Global::PageWidth) {
        const int height = static_cast<int>(Global::PageWidth * h / w);
        picture = co_await ImageResizer::ResizeImage(picture, Global::PageWidth, height,
                                                     platform::BitmapInterpolationMode::Fant,
                                                     ImageResizer::ImageEncoderType::PNG);
    }
    // Resizing suspends again and replaces the bitmap, so both earlier checks have to be repeated.
    if (!self || picture.isNull())
        co_return;
    emit UpdatePageBackground(this, PageBackgroundImageEvent(picture));
}

} // namespace mq
