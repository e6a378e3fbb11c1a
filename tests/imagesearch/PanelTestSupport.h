/*
 * Drives the image search panel through its own widgets while two local fake servers answer it.
 * The constructor sets environment, locale and routes before it creates the panel, so that the
 * panel starts with all of them in place. A search goes from the line edit and button to
 * `service`, whose reply names addresses on `pictures`, where each picture is painted from its
 * index. The helpers wait for a state of the panel, and tests can then inspect the requests that
 * `service` recorded.
 */
#pragma once

#include "imagesearch/BingImageSearchControl.h"
#include "imagesearch/ImageGridView.h"
#include "imagesearch/ImageSearchSettings.h"
#include "tests/imagesearch/SearchTestSupport.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace mq::BingImageSearch {

inline const QString TestKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// The colour of picture i: thumbnails and full pictures differ, so a test sees which one arrived.
inline QColor ThumbnailColor(int i) {
    // 37 and 360 share no factor, so a hue returns only after 360 pictures: picture 3 gets 111,
    // picture 10 gets 370 % 360 = 10.
    return QColor::fromHsv((i * 37) % 360, 200, 230);
}
inline QColor PictureColor(int i) {
    return QColor::fromHsv((i * 37 + 180) % 360, 255, 160);
}

// Each channel may be off by up to 23, because the full pictures are sent as JPEG, which does not
// keep colours exactly.
inline bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// The panel in a window of its own, talking to a fake search service and a
// fake picture server on 127.0.0.1. Each query q answers twenty pictures a
// page: thumbnails at /thumb-<q>?i=<n>, full pictures at /full?i=<n>.
class PanelFixture : public ::testing::Test {
protected:
    PanelFixture()
        : _config("XDG_CONFIG_HOME", (testing::DataDir() + QStringLiteral("/config")).toUtf8()),
          _address("MQ_IMAGE_SEARCH_URL", service.BaseAddress().toUtf8()), _key("MQ_IMAGE_SEARCH_KEY", "") {
        _savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // SearchReply is called through `this` when a request arrives, so an override in a test's
        // own class takes effect although the route is set here.
        service.Route(Services::BingImageSearchService::SearchPath.toUtf8(),
                      [this](const testing::RecordedRequest& request) { return SearchReply(request); });
        service.Route(Services::BingImageSearchService::SuggestionsPath.toUtf8(),
                      testing::FakeReply::Json(testing::SuggestionReply(
                          {QStringLiteral("Web")}, {QStringLiteral("cats"), QStringLiteral("cat toys")})));
        // Only these three queries have a thumbnail route. The blank in "cat toys" is %20 here
        // because SearchReply percent-encodes the query into the path.
        for (const QByteArray& path :
             {QByteArray("/thumb-cats"), QByteArray("/thumb-dogs"), QByteArray("/thumb-cat%20toys")})
            pictures.Route(path, [](const testing::RecordedRequest& request) {
                const int i = QUrlQuery(QString::fromUtf8(request.Query)).queryItemValue(QStringLiteral("i")).toInt();
                return testing::FakeReply::Bytes(testing::PngBytes(64, 48, ThumbnailColor(i)), "image/png");
            });
        pictures.Route("/full", [](const testing::RecordedRequest& request) {
            const int i = QUrlQuery(QString::fromUtf8(request.Query)).queryItemValue(QStringLiteral("i")).toInt();
            return testing::FakeReply::Bytes(testing::JpegBytes(320, 240, PictureColor(i)), "image/jpeg");
        });
        panel = std::make_unique<BingImageSearchControl>();
        panel->SetAPIKey(TestKey);
        platform::HttpLimits limits;
        // A tenth of the 5000 ms in WaitIdle, so a request that times out still ends within that
        // wait.
        limits.TimeoutMs = 500;
        panel->SetHttpLimits(limits);
        panel->resize(800, 630);
        panel->show();
    }

    ~PanelFixture() override {
        // The panel goes first, while the servers, the environment and the test locale are still
        // there.
        panel.reset();
        QLocale::setDefault(_savedLocale);
    }

    // Twenty pictures from the offset on, unless the test answers otherwise.
    virtual testing::FakeReply SearchReply(const testing::RecordedRequest& request) {
        const QUrlQuery query(QString::fromUtf8(request.Query));
        const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        // A missing offset reads as 0. With offset=20 the loop gives pictures 20 to 39, so an
        // index stays unique across pages.
        const int offset = query.queryItemValue(QStringLiteral("offset")).toInt();
        QList<std::pair<QString, QString>> found;
        for (int i = offset; i < offset + 20; ++i)
            found.append({pictures.Address(QStringLiteral("/thumb-") + QString::fromLatin1(QUrl::toPercentEncoding(q)) +
                                           QStringLiteral("?i=") + QString::number(i)),
                          pictures.Address(QStringLiteral("/full?i=%1").arg(i))});
        return testing::FakeReply::Json(testing::ImageReply(found));
    }

    bool WaitIdle() {
        return QTest::qWaitFor([this] { return !panel->IsLoading(); }, 5000);
    }
    // A failed ASSERT_TRUE leaves only this method; the calling test runs on.
    void Search(const QString& text) {
        panel->tbSearchTerm->setText(text);
        QTest::mouseClick(panel->SearchButton, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle());
    }
    // True at once when there are no images. An image whose Bmp() stays null uses up the 5 seconds
    // and makes the result false.
    bool WaitForThumbnails() {
        return QTest::qWaitFor(
            [this] {
                for (const Models::ImagePtr& image : panel->Images()) {
                    if (!image->Bmp() || !image->Bmp()->IsOpened())
                        return false;
                }
                return true;
            },
            5000);
    }
    void ClickTile(int index) {
        panel->ImagesGrid->scrollTo(panel->ImagesGrid->model()->index(index, 0));
        QTest::mouseClick(panel->ImagesGrid->viewport(), Qt::LeftButton, {},
                          panel->ImagesGrid->TileRect(index).center());
    }
    // Waits for the grid to lay the results out, then scrolls to their end.
    bool ScrollToEnd() {
        // The maximum stays 0 while the content fits the viewport, so too few results give false
        // after 3 seconds.
        QScrollBar* bar = panel->ImagesGrid->verticalScrollBar();
        if (!QTest::qWaitFor([bar] { return bar->maximum() > 0; }, 3000))
            return false;
        bar->setValue(bar->maximum());
        return panel->MoreButton->isVisible();
    }
    QList<testing::RecordedRequest> Searches() const {
        return service.RequestsTo(Services::BingImageSearchService::SearchPath.toUtf8());
    }
    // Needs at least one recorded search, since last() must not be called on an empty list.
    QString LastQuery(const char* name) const {
        return QUrlQuery(QString::fromUtf8(Searches().last().Query))
            .queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    }
    QList<QPushButton*> SuggestionButtons() const { return panel->SuggestionPanel->findChildren<QPushButton*>(); }

    // Must stay above `_address`, whose initialiser asks this server for its base address: members
    // are initialised in the order of their declaration.
    testing::FakeHttpServer service;
    testing::FakeHttpServer pictures;

private:
    testing::ScopedEnvironment _config;
    testing::ScopedEnvironment _address;
    testing::ScopedEnvironment _key;
    QLocale _savedLocale;

protected:
    std::unique_ptr<BingImageSearchControl> panel;
};

} // namespace mq::BingImageSearch
