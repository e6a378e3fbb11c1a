#pragma once

#include "platform/net/Http.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QUrl>

namespace mq::platform {

// A picture that loads itself from an address, as a tile shows it: made with
// its address, it waits for one of a few download slots shared by every
// BitmapImage of the UI thread (at most MaxConcurrentLoads at once, first
// asked first served), downloads within the HTTP limits, decodes off the UI
// thread within the image reader's allocation limit, and then raises
// ImageOpened or ImageFailed. Destroyed early, it gives its slot back: a
// waiting load is dropped, a running one is aborted.
class BitmapImage : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxConcurrentLoads = 6;

    explicit BitmapImage(QUrl uriSource, QObject* parent = nullptr);
    ~BitmapImage() override;

    QUrl UriSource() const { return _uriSource; }
    // The decoded picture in the bitmap format; null until opened.
    const QImage& Bitmap() const { return _bitmap; }
    int PixelWidth() const { return _bitmap.width(); }
    int PixelHeight() const { return _bitmap.height(); }
    bool IsOpened() const { return !_bitmap.isNull(); }
    bool IsFailed() const { return _failed; }

    // Loads under way and loads waiting for a slot, over all pictures.
    static int ActiveLoads();
    static int PendingLoads();

signals:
    void ImageOpened();
    void ImageFailed();

private:
    static void StartWaitingLoads();
    static QCoro::Task<void> RunLoad(BitmapImage* image);
    void Finish(QImage bitmap);

    QUrl _uriSource;
    QImage _bitmap;
    bool _failed = false;
};

} // namespace mq::platform
