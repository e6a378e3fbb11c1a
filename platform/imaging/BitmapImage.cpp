/*
 * Queues pictures for download and runs a limited number of loads at a time, all through one
 * process-wide queue without a lock. The constructor only enqueues and posts a start;
 * StartWaitingLoads fills free slots with RunLoad, which downloads, decodes on a worker thread,
 * frees its slot and calls StartWaitingLoads again. Finish then stores the outcome and raises the
 * signal.
 */
#include "platform/imaging/BitmapImage.h"

#include "platform/core/FireAndForget.h"
#include "platform/imaging/Codecs.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent>
#include <deque>

Q_LOGGING_CATEGORY(lcBitmapImage, "mq.platform.bitmapimage")

namespace mq::platform {

namespace {

struct LoadQueue {
    int Active = 0;
    bool StartPosted = false;
    std::deque<QPointer<BitmapImage>> Waiting;
};

LoadQueue& Loads() {
    static LoadQueue loads;
    return loads;
}

} // namespace

BitmapImage::BitmapImage(QUrl uriSource, QObject* parent) : QObject(parent), _uriSource(std::move(uriSource)) {
    LoadQueue& loads = Loads();
    loads.Waiting.emplace_back(this);
    // Started from the event loop, so whoever made the picture has connected
    // to its signals before any of them can be raised.
    if (!loads.StartPosted) {
        loads.StartPosted = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &BitmapImage::StartWaitingLoads, Qt::QueuedConnection);
    }
}

BitmapImage::~BitmapImage() = default;

int BitmapImage::ActiveLoads() {
    return Loads().Active;
}

int BitmapImage::PendingLoads() {
    int waiting = 0;
    // Destroyed pictures stay queued as null pointers until they are popped, so the deque's size
    // would count too many.
    for (const QPointer<BitmapImage>& image : Loads().Waiting)
        waiting += image ? 1 : 0;
    return waiting;
}

void BitmapImage::StartWaitingLoads() {
    LoadQueue& loads = Loads();
    // Cleared first, so a picture made from now on posts a fresh start.
    loads.StartPosted = false;
    while (loads.Active < MaxConcurrentLoads && !loads.Waiting.empty()) {
        const QPointer<BitmapImage> next = loads.Waiting.front();
        loads.Waiting.pop_front();
        // A picture destroyed while it waited is simply dropped.
        if (!next)
            continue;
        // Counted before the call, because the task starts at once and may even finish, and
        // decrement, inside it.
        ++loads.Active;
        FireAndForget(RunLoad(next.data()), "loading a picture");
    }
}

QCoro::Task<void> BitmapImage::RunLoad(BitmapImage* image) {
    // The picture may be destroyed during either await, so the address is copied and self is
    // tested before use.
    const QPointer<BitmapImage> self(image);
    const QUrl address = image->_uriSource;
    QImage bitmap;
    try {
        const HttpResponse response = co_await HttpGet(address, {}, HttpLimits{}, image);
        if (self && response.IsSuccessStatusCode()) {
            const QByteArray bytes = response.Body;
            auto decode = [bytes] { return DecodeImage(bytes); };
            bitmap = co_await QtConcurrent::run(std::move(decode));
        }
    } catch (...) {
        qCDebug(lcBitmapImage).noquote() << "no picture:" << CurrentExceptionText();
    }
    // Reached after success and failure alike, so each load gives back exactly one slot.
    --Loads().Active;
    StartWaitingLoads();
    if (self)
        self->Finish(std::move(bitmap));
}

void BitmapImage::Finish(QImage bitmap) {
    _bitmap = std::move(bitmap);
    // A null bitmap stands for an exception, an unsuccessful status or undecodable bytes.
    _failed = _bitmap.isNull();
    if (_failed)
        emit ImageFailed();
    else
        emit ImageOpened();
}

} // namespace mq::platform
