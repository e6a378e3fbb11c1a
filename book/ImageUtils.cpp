/*
 * Reads, writes and composes page pictures and works out the scale factors between picture, page
 * and screen. The file work sits in two synchronous functions that turn failures into a null
 * bitmap or false; the asynchronous pair only runs them on the Qt thread pool. A thumbnail is
 * drawn at full page size on a worker and then handed to the resizer for a second trip. The
 * measuring functions ask for the current display on each call and keep nothing.
 */
#include "book/ImageUtils.h"

#include "book/DrawingPersistence.h"
#include "book/ImageResizer.h"
#include "canvas/InkUtils.h"
#include "platform/core/DisplayInformation.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/imaging/Codecs.h"
#include "shell/Global.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QtConcurrent>
#include <algorithm>

Q_LOGGING_CATEGORY(lcImageUtils, "mq.imageutils")

namespace mq::ImageUtils {

platform::WriteableBitmap LoadWritableBitmap(const platform::StorageFile& file) {
    try {
        // The size query sits inside the try block, so an exception from it also ends as a null
        // bitmap.
        if (file.IsEmpty() || file.Size() == 0)
            return {};
        return platform::DecodeImage(file.ReadAll(MaxPictureFileBytes));
    } catch (...) {
        qCDebug(lcImageUtils) << "picture not loaded:" << platform::CurrentExceptionText();
        return {};
    }
}

bool SaveWritableBitmap(const platform::StorageFile& file, const platform::WriteableBitmap& bitmap) {
    if (file.IsEmpty() || bitmap.isNull())
        return false;
    try {
        const QByteArray png = platform::EncodeImage(bitmap, platform::ImageFormat::Png, SavedPictureDpi);
        // Leaving here keeps a failed encoding from replacing the existing file with nothing.
        if (png.isEmpty())
            return false;
        file.Write(png);
        return true;
    } catch (...) {
        qCDebug(lcImageUtils) << "picture not saved:" << platform::CurrentExceptionText();
        return false;
    }
}

QCoro::Task<platform::WriteableBitmap> LoadWritableBitmapAsync(platform::StorageFile file) {
    auto load = [file] { return LoadWritableBitmap(file); };
    co_return co_await QtConcurrent::run(std::move(load));
}

QCoro::Task<bool> SaveWritableBitmapAsync(platform::StorageFile file, platform::WriteableBitmap bitmap) {
    auto save = [file, bitmap] { return SaveWritableBitmap(file, bitmap); };
    co_return co_await QtConcurrent::run(std::move(save));
}

// Everything before the first co_await runs on the caller's thread, so the strokes are copied
// there before the worker starts.
QCoro::Task<platform::WriteableBitmap> CreateThumbnailFast(QList<platform::InkStrokePtr> strokes,
                                                           platform::WriteableBitmap background) {
    // Clones share the points but not the transform or selection the UI thread may change meanwhile.
    const QList<platform::InkStrokePtr> copies = InkUtils::CreateNewStrokes(strokes);
    auto draw = [copies, background] {
        platform::CanvasRenderTarget target(Global::PageWidth, Global::PageHeight, 96);
        // The order matters: white first, then the background, then the ink, each covering what
        // lies below. A page without a background stays white.
        target.Clear(Qt::white);
        if (!background.isNull())
            target.DrawImage(background);
        if (!copies.isEmpty())
            target.DrawInk(copies);
        return target.Bitmap();
    };
    const platform::WriteableBitmap page = co_await QtConcurrent::run(std::move(draw));
    // The cast drops any fraction; a page 1920 wide gives 576 at a scale of 0.3.
    const int width = static_cast<int>(page.width() * Global::ThumbnailScale);
    const int height = static_cast<int>(page.height() * Global::ThumbnailScale);
    // PNG spares the thumbnail the resizer's extra codec round trip.
    co_return co_await ImageResizer::ResizeImage(page, width, height, platform::BitmapInterpolationMode::Fant,
                                                 ImageResizer::ImageEncoderType::PNG);
}

QCoro::Task<platform::WriteableBitmap> CombineImages(platform::WriteableBitmap bottom, platform::WriteableBitmap top) {
    if (bottom.isNull() && top.isNull())
        co_return co_await DrawingPersistence::GetEmptyPageImage();
    // With one picture missing, the other is still cloned, so changing the result cannot alter the
    // caller's bitmap.
    if (top.isNull())
        co_return platform::Clone(bottom);
    if (bottom.isNull())
        co_return platform::Clone(top);
    platform::WriteableBitmap result = platform::Clone(bottom);
    // One rectangle serves as both target and source, so top is blended without scaling.
    const QRect rect(0, 0, top.width(), top.height());
    platform::Blit(result, rect, top, rect);
    co_return result;
}

float GetImageScale(int width, int height) {
    if (width <= Global::PageWidth && height <= Global::PageHeight)
        return 1.0f;
    const float sx = static_cast<float>(Global::PageWidth) / static_cast<float>(width);
    const float sy = static_cast<float>(Global::PageHeight) / static_cast<float>(height);
    // The smaller factor makes both sides fit. On a 1920 x 1080 page, a 3840 x 1620 picture gives
    // 0.5 and about 0.67, so 0.5 is returned.
    return std::min(sx, sy);
}

QSizeF GetCurrentDisplaySize() {
    const auto info = platform::DisplayInformation::GetForCurrentView();
    const double w = info.ScreenWidthInRawPixels;
    const double h = info.ScreenHeightInRawPixels;
    if (w <= 0 || h <= 0)
        throw platform::Failure(QStringLiteral("The display reports no screen size."));
    // The orientation, not the order of the reported numbers, decides which side is the width:
    // 1080 x 1920 in landscape becomes 1920 x 1080.
    switch (info.CurrentOrientation) {
    case platform::DisplayOrientations::Landscape:
    case platform::DisplayOrientations::LandscapeFlipped:
        return {std::max(w, h), std::min(w, h)};
    case platform::DisplayOrientations::Portrait:
    case platform::DisplayOrientations::PortraitFlipped:
        return {std::min(w, h), std::max(w, h)};
    case platform::DisplayOrientations::None:
        break;
    }
    return {w, h};
}

float GetDisplayScale() {
    // The divisor is above zero because a screen without a size has already thrown. A 3840 pixel
    // wide screen gives 0.5 for a page 1920 wide.
    return static_cast<float>(Global::PageWidth / GetCurrentDisplaySize().width());
}

double GetResolutionScale() {
    return platform::DisplayInformation::GetForCurrentView().ResolutionScale / 100.0;
}

// The order is top left, top right, bottom left, bottom right, then the middle column, which
// overlaps all four. A 12 x 8 rectangle at the origin gives quarters of 6 x 4 and a column from x
// = 4 to 8.
std::array<QRectF, 5> GetParts(const QRectF& r) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    return {QRectF(x, y, w / 2, h / 2), QRectF(x + w / 2, y, w / 2, h / 2), QRectF(x, y + h / 2, w / 2, h / 2),
            QRectF(x + w / 2, y + h / 2, w / 2, h / 2), QRectF(x + w / 3, y, w / 3, h)};
}

} // namespace mq::ImageUtils
