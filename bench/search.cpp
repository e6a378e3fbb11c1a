// The web image search's figure:
//   search_to_grid_ms  from the moment the service sends a page of 20 results
//                      to all 20 tiles laid out with their thumbnails, and
//                      those in view painted (median of 11 searches)
// The search service and the picture server are real HTTP servers on
// 127.0.0.1; the thumbnails are 474 x 316 JPEG photographs-like pictures, as
// the service's thumbnails are.

#include "bench/BenchInk.h"
#include "imagesearch/BingImageSearchControl.h"
#include "imagesearch/ImageGridView.h"
#include "tests/imagesearch/SearchTestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <cstdio>

namespace mq::bench {
namespace {

using BingImageSearch::BingImageSearchControl;
using testing::FakeHttpServer;
using testing::FakeReply;

constexpr int Results = 20;
constexpr int Runs = 11;

// A picture with the detail of a photograph: soft shapes over noise, so the
// JPEG costs what a real one costs to decode.
QByteArray ThumbnailJpeg(int seed) {
    QImage image(474, 316, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed) * 7919u + 17u);
    image.fill(QColor::fromHsv(random.bounded(360), 120, 200));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256), 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(474), random.bounded(316)), random.bounded(10, 120),
                            random.bounded(10, 90));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = random.bounded(-12, 13);
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

bool AllTilesShown(BingImageSearchControl& panel) {
    if (panel.Images().Count() != Results || panel.ImagesGrid->Count() != Results)
        return false;
    for (int i = 0; i < Results; ++i) {
        const auto& image = panel.Images()[i];
        if (!image->Bmp() || !image->Bmp()->IsOpened() || panel.ImagesGrid->TileRect(i).isEmpty())
            return false;
    }
    return true;
}

double SearchToGridMs() {
    FakeHttpServer service;
    FakeHttpServer pictures;
    QList<QByteArray> thumbnails;
    for (int i = 0; i < Results; ++i)
        thumbnails.append(ThumbnailJpeg(i));
    pictures.Route("/thumb", [thumbnails](const testing::RecordedRequest& request) {
        const int i = QUrlQuery(QString::fromUtf8(request.Query)).queryItemValue(QStringLiteral("i")).toInt();
        return FakeReply::Bytes(thumbnails.value(i % Results), "image/jpeg");
    });

    QElapsedTimer sinceReply;
    service.Route(BingImageSearch::Services::BingImageSearchService::SearchPath.toUtf8(),
                  [&](const testing::RecordedRequest& request) {
                      const QString run =
                          QUrlQuery(QString::fromUtf8(request.Query)).queryItemValue(QStringLiteral("q"));
                      QList<std::pair<QString, QString>> found;
                      for (int i = 0; i < Results; ++i)
                          found.append({pictures.Address(QStringLiteral("/thumb?i=%1&q=%2").arg(i).arg(run)),
                                        pictures.Address(QStringLiteral("/full?i=%1").arg(i))});
                      FakeReply reply = FakeReply::Json(testing::ImageReply(found));
                      // The reply is written as the handler returns.
                      sinceReply.start();
                      return reply;
                  });
    service.Route(BingImageSearch::Services::BingImageSearchService::SuggestionsPath.toUtf8(),
                  FakeReply::Json(testing::SuggestionReply({QStringLiteral("Web")}, {QStringLiteral("cats")})));
    qputenv("MQ_IMAGE_SEARCH_URL", service.BaseAddress().toUtf8());

    BingImageSearchControl panel;
    panel.SetAPIKey(QStringLiteral("bench-key"));
    panel.resize(800, 630);
    panel.show();
    QCoreApplication::processEvents();

    std::vector<double> runs;
    for (int run = 0; run < Runs; ++run) {
        panel.tbSearchTerm->setText(QStringLiteral("run%1").arg(run));
        panel.SearchButton->click();
        QElapsedTimer limit;
        limit.start();
        while (!AllTilesShown(panel) && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Tiles out of view are not painted until scrolled to; the ones in
        // view are painted now, with every thumbnail there.
        panel.ImagesGrid->viewport()->repaint();
        if (!AllTilesShown(panel))
            std::fprintf(stderr, "search: the tiles did not all show\n");
        runs.push_back(static_cast<double>(sinceReply.nsecsElapsed()) / 1e6);
        while (panel.IsLoading() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return Median(runs);
}

} // namespace
} // namespace mq::bench

int main(int argc, char** argv) {
    mq::bench::BenchApp app(argc, argv);
    std::printf("search_to_grid_ms=%.1f\n", mq::bench::SearchToGridMs());
    return 0;
}
