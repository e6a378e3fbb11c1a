/*
 * Runs the panel against two test servers, one for searches and suggestions and one for pictures,
 * and checks what it sends, shows and hands over. Control runs from the search box through the
 * reply to tiles and thumbnails, then from the selection through the downloads to the
 * ImagesSelected signal. This work is asynchronous, so tests wait for a state and use Hold and
 * Release where an in-between state matters; Hold has to come before the action that sends the
 * request. A route set in a test stays in force until the test sets it again.
 */
#include "platform/core/FireAndForget.h"
#include "tests/imagesearch/PanelTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtEndian>
#include <algorithm>
#include <ostream>
#include <zlib.h>

namespace mq::BingImageSearch {
namespace {

using testing::FakeReply;

using PanelTest = PanelFixture;

TEST_F(PanelTest, ASearchShowsResultsSuggestionsAndEachThumbnail) {
    int thumbnailsShown = 0;
    // Connected before the search so that no early thumbnail is missed. One signal may cover
    // several rows, so rows are counted and not signals: rows 3 to 5 add 5 - 3 + 1 = 3.
    QObject::connect(panel->ImagesGrid->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                         if (roles.contains(Qt::DecorationRole))
                             thumbnailsShown += last.row() - first.row() + 1;
                     });
    Search(QStringLiteral("cats"));
    ASSERT_EQ(Searches().size(), 1);
    // The whole query is compared, which also shows that neither size nor imageType is sent while
    // no filter has been chosen.
    EXPECT_EQ(Searches()[0].Query, QByteArray("q=cats&count=20&offset=0"));
    EXPECT_EQ(Searches()[0].Header("Ocp-Apim-Subscription-Key"), TestKey.toUtf8());
    EXPECT_EQ(panel->Offset(), 0);
    ASSERT_EQ(panel->Images().Count(), 20);
    EXPECT_EQ(panel->ImagesGrid->Count(), 20);
    EXPECT_TRUE(panel->Images()[3]->Url.endsWith(QStringLiteral("/full?i=3")));

    QStringList texts;
    for (QPushButton* button : SuggestionButtons())
        texts.append(button->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("cats"), QStringLiteral("cat toys")}));

    ASSERT_TRUE(WaitForThumbnails());
    // Each tile was told of its thumbnail as it arrived.
    EXPECT_EQ(thumbnailsShown, 20);
    // The count above shows that twenty tiles were updated, not that each got the right picture.
    // The drawn colour at the centre of tile 1 shows that this thumbnail reached its own tile.
    const QImage tile = panel->ImagesGrid->viewport()->grab().toImage();
    const QPoint centre = panel->ImagesGrid->TileRect(1).center();
    EXPECT_TRUE(Near(tile.pixelColor(centre), ThumbnailColor(1))) << tile.pixelColor(centre).name().toStdString();
    EXPECT_TRUE(panel->SearchButton->isEnabled());
    EXPECT_EQ(panel->SearchButton->text(), QStringLiteral("Search"));
    EXPECT_FALSE(panel->StatusText->isVisible());
}

TEST_F(PanelTest, AnEmptySearchBoxSearchesNothingButBlanksAreSearched) {
    Search(QString());
    EXPECT_TRUE(Searches().isEmpty());
    // The term is not trimmed: two blanks count as text and go out as %20%20. Since the empty
    // search sent nothing, this is the first request the service sees.
    Search(QStringLiteral("  "));
    ASSERT_EQ(Searches().size(), 1);
    EXPECT_EQ(Searches()[0].Query, QByteArray("q=%20%20&count=20&offset=0"));
}

// PrintTo uses the enumerator's number as an index into its names, so a new trigger needs a name
// at the same position there, or the lookup runs past the end of the array.
enum class Trigger { EnterKey, SizeFilter, TypeFilter, SuggestionButton };

inline void PrintTo(Trigger trigger, std::ostream* out) {
    const char* names[] = {"EnterKey", "SizeFilter", "TypeFilter", "SuggestionButton"};
    *out << names[static_cast<int>(trigger)];
}

class NewSearchTriggers : public PanelFixture, public ::testing::WithParamInterface<Trigger> {};

TEST_P(NewSearchTriggers, StartANewSearchAtOffsetZero) {
    // Two pages are loaded first, so the panel is at offset 20 with 40 pictures. From a single
    // page, a trigger that wrongly kept the old offset would still pass.
    Search(QStringLiteral("cats"));
    ASSERT_TRUE(ScrollToEnd());
    QTest::mouseClick(panel->MoreButton, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(panel->Images().Count(), 40);

    switch (GetParam()) {
    case Trigger::EnterKey:
        QTest::keyClick(panel->tbSearchTerm, Qt::Key_Return);
        break;
    case Trigger::SizeFilter:
        // setCurrentIndex emits the change signal just as a user's choice does, and that signal
        // starts the search. Nothing else is pressed here.
        panel->cmbSize->setCurrentIndex(3);
        break;
    case Trigger::TypeFilter:
        panel->cmbType->setCurrentIndex(2);
        break;
    case Trigger::SuggestionButton:
        // Button 1 is "cat toys", a term other than the one in the box, so the checks below can
        // tell that the new term was both shown and sent.
        QTest::mouseClick(SuggestionButtons().at(1), Qt::LeftButton);
        break;
    }
    ASSERT_TRUE(WaitIdle());
    // First page, further page, new search: exactly three requests. The suggestion button also
    // rewrites the search box, and that must not start a search of its own.
    ASSERT_EQ(Searches().size(), 3);
    EXPECT_EQ(LastQuery("offset"), QStringLiteral("0"));
    EXPECT_EQ(panel->Offset(), 0);
    // The new results replace the old ones; had they been appended there would be 60.
    EXPECT_EQ(panel->Images().Count(), 20);
    if (GetParam() == Trigger::SizeFilter) {
        EXPECT_EQ(LastQuery("size"), QStringLiteral("Large"));
    }
    if (GetParam() == Trigger::TypeFilter) {
        EXPECT_EQ(LastQuery("imageType"), QStringLiteral("Clipart"));
    }
    if (GetParam() == Trigger::SuggestionButton) {
        EXPECT_EQ(panel->tbSearchTerm->text(), QStringLiteral("cat toys"));
        EXPECT_EQ(LastQuery("q"), QStringLiteral("cat toys"));
    }
}

// PrintToString goes through PrintTo above, so the tests are named after their trigger, such as
// EnterKey, and not by number.
INSTANTIATE_TEST_SUITE_P(PanelTest, NewSearchTriggers,
                         ::testing::Values(Trigger::EnterKey, Trigger::SizeFilter, Trigger::TypeFilter,
                                           Trigger::SuggestionButton),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(PanelTest, AFilterChangeWithAnEmptySearchBoxSearchesNothing) {
    // A filter change starts a search only when there is a term to search for; here the box is
    // still empty.
    panel->cmbType->setCurrentIndex(4);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Searches().isEmpty());
}

TEST_F(PanelTest, MoreShowsAtTheEndOfTheResultsAndPagesOnceAtATime) {
    EXPECT_FALSE(panel->MoreButton->isVisible());
    Search(QStringLiteral("cats"));
    QScrollBar* bar = panel->ImagesGrid->verticalScrollBar();
    // The maximum stays 0 until the tiles reach below the view. Waiting for it means that the
    // button is found hidden in a list that can scroll and is not at its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 3000));
    EXPECT_FALSE(panel->MoreButton->isVisible());
    ASSERT_TRUE(ScrollToEnd());

    // Held so that the second press surely falls while the page is loading.
    service.Hold(Services::BingImageSearchService::SearchPath.toUtf8());
    QTest::mouseClick(panel->MoreButton, Qt::LeftButton);
    // Two requests in all: the first search and this page.
    ASSERT_TRUE(service.WaitForRequests(2, Services::BingImageSearchService::SearchPath.toUtf8()));
    EXPECT_TRUE(panel->IsLoading());
    EXPECT_FALSE(panel->SearchButton->isEnabled());
    // Pressed again while the page loads: ignored.
    QTest::mouseClick(panel->MoreButton, Qt::LeftButton);
    // A request that should not be sent cannot be waited for, so a short pause gives a wrong third
    // one the time to arrive before the count below.
    QTest::qWait(100);
    service.Release(Services::BingImageSearchService::SearchPath.toUtf8());
    ASSERT_TRUE(WaitIdle());

    ASSERT_EQ(Searches().size(), 2);
    // The further page repeats the term and moves the offset by one page, 0 + 20 = 20.
    EXPECT_EQ(Searches()[1].Query, QByteArray("q=cats&count=20&offset=20"));
    EXPECT_EQ(panel->Offset(), 20);
    ASSERT_EQ(panel->Images().Count(), 40);
    EXPECT_TRUE(panel->Images()[39]->Url.endsWith(QStringLiteral("/full?i=39")));
    // The list grew below the view: no longer at its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->MoreButton->isVisible(); }, 3000));
}

TEST_F(PanelTest, AFailedFurtherPageDoesNotAdvanceTheOffset) {
    Search(QStringLiteral("cats"));
    // Changed after the first search, so that the first page loads and only the further one fails.
    service.Route(Services::BingImageSearchService::SearchPath.toUtf8(), FakeReply::Json("{}", 500));
    ASSERT_TRUE(ScrollToEnd());
    QTest::mouseClick(panel->MoreButton, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    // The offset moves only once a page has loaded. Were it moved before the request, the retry
    // below would ask for offset 40 and pictures 20 to 39 would be skipped. The results already
    // shown stay.
    EXPECT_EQ(panel->Offset(), 0);
    EXPECT_EQ(panel->Images().Count(), 20);
    EXPECT_TRUE(panel->StatusText->isVisible());

    // Puts the working answer back, so that the same button can try the same page again.
    service.Route(Services::BingImageSearchService::SearchPath.toUtf8(),
                  [this](const testing::RecordedRequest& request) { return SearchReply(request); });
    QTest::mouseClick(panel->MoreButton, Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(LastQuery("offset"), QStringLiteral("20"));
    EXPECT_EQ(panel->Images().Count(), 40);
    // The message belongs to the failed attempt and goes away with the next success.
    EXPECT_FALSE(panel->StatusText->isVisible());
}

TEST_F(PanelTest, ASilentServiceEndsTheSearchWithAMessageAndThePanelStaysUsable) {
    FakeReply silent;
    // No answer will come, so the search has to be ended from the panel's side; the wait for idle
    // below fails if it is not.
    silent.Silent = true;
    service.Route(Services::BingImageSearchService::SearchPath.toUtf8(), silent);
    service.Route(Services::BingImageSearchService::SuggestionsPath.toUtf8(), silent);
    panel->tbSearchTerm->setText(QStringLiteral("cats"));
    // Clicked directly and not through Search(), which returns only once the panel is idle, too
    // late to see the loading state.
    QTest::mouseClick(panel->SearchButton, Qt::LeftButton);
    EXPECT_TRUE(panel->IsLoading());
    EXPECT_TRUE(panel->SearchButton->text().isEmpty());
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(panel->SearchButton->isEnabled());
    EXPECT_EQ(panel->SearchButton->text(), QStringLiteral("Search"));
    EXPECT_TRUE(panel->StatusText->isVisible());
    EXPECT_TRUE(panel->StatusText->text().contains(QStringLiteral("search failed")));
    EXPECT_EQ(panel->Images().Count(), 0);

    // Only the search route is restored. The suggestions stay silent, yet the search below has to
    // bring its results and clear the message: suggestions that do not come are not reported as an
    // error.
    service.Route(Services::BingImageSearchService::SearchPath.toUtf8(),
                  [this](const testing::RecordedRequest& request) { return SearchReply(request); });
    Search(QStringLiteral("cats"));
    EXPECT_EQ(panel->Images().Count(), 20);
    EXPECT_FALSE(panel->StatusText->isVisible());
}

TEST_F(PanelTest, SuggestionsWithoutAWebGroupShowNoneButTheResultsAppear) {
    // A valid reply whose one group is not named Web. The panel shows no suggestions then, but it
    // is no failure, so the results appear and no message does.
    service.Route(Services::BingImageSearchService::SuggestionsPath.toUtf8(),
                  FakeReply::Json(testing::SuggestionReply({QStringLiteral("Related")}, {QStringLiteral("cats")})));
    Search(QStringLiteral("cats"));
    EXPECT_FALSE(panel->Suggestions().has_value());
    EXPECT_TRUE(SuggestionButtons().isEmpty());
    EXPECT_EQ(panel->Images().Count(), 20);
    EXPECT_FALSE(panel->StatusText->isVisible());
}

TEST_F(PanelTest, SuggestionTextsAreShownAsTheyAre) {
    const QString ampersand = QStringLiteral("Tom & Jerry");
    // Holds both tags and an entity, so the text would change if any step between the reply and
    // the button read it as HTML.
    const QString markup = QStringLiteral("<b>bold</b> &amp;");
    service.Route(Services::BingImageSearchService::SuggestionsPath.toUtf8(),
                  FakeReply::Json(testing::SuggestionReply({QStringLiteral("Web")}, {ampersand, markup})));
    Search(QStringLiteral("tom"));
    const QList<QPushButton*> buttons = SuggestionButtons();
    ASSERT_EQ(buttons.size(), 2);
    // '&' would otherwise mark a shortcut and vanish.
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Tom && Jerry"));
    // Each & is doubled and nothing else is touched: &amp; turns into &&amp;, which the button
    // draws as &amp;.
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("<b>bold</b> &&amp;"));
    EXPECT_TRUE(buttons[0]->shortcut().isEmpty());

    QTest::mouseClick(buttons[0], Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    // The doubled & is for the button's caption alone. The search has to use the suggestion as the
    // service sent it, with a single &.
    EXPECT_EQ(panel->tbSearchTerm->text(), ampersand);
    EXPECT_EQ(LastQuery("q"), ampersand);
}

TEST_F(PanelTest, AFourthPictureIsDeselectedAtOnce) {
    Search(QStringLiteral("cats"));
    EXPECT_FALSE(panel->InsertButton->isEnabled());
    EXPECT_EQ(panel->InsertButton->text(), QStringLiteral("Insert"));
    // Four clicks where three pictures are the limit. The last one is undone, the first three
    // stay, and the note about the limit appears.
    for (int i = 0; i < 4; ++i)
        ClickTile(i);
    const QList<Models::ImagePtr> selected = panel->ImagesGrid->SelectedItems();
    ASSERT_EQ(selected.size(), 3);
    EXPECT_EQ(selected, (QList<Models::ImagePtr>{panel->Images()[0], panel->Images()[1], panel->Images()[2]}));
    EXPECT_EQ(panel->InsertButton->text(), QStringLiteral("Insert (3)"));
    EXPECT_TRUE(panel->InsertButton->isEnabled());
    EXPECT_TRUE(panel->LimitNote->isVisible());

    // A click on a selected tile takes it out again. With two left the limit is no longer reached,
    // so the note goes.
    ClickTile(1);
    EXPECT_EQ(panel->ImagesGrid->SelectedItems(), (QList<Models::ImagePtr>{panel->Images()[0], panel->Images()[2]}));
    EXPECT_EQ(panel->InsertButton->text(), QStringLiteral("Insert (2)"));
    EXPECT_FALSE(panel->LimitNote->isVisible());

    // With the last picture taken out the caption loses its number altogether and does not read
    // "Insert (0)".
    ClickTile(0);
    ClickTile(2);
    EXPECT_EQ(panel->InsertButton->text(), QStringLiteral("Insert"));
    EXPECT_FALSE(panel->InsertButton->isEnabled());
}

TEST_F(PanelTest, ANewSearchEmptiesTheSelection) {
    Search(QStringLiteral("cats"));
    ClickTile(0);
    ClickTile(1);
    // A selection belongs to the result list it was made in. Once the list is replaced, the button
    // has to go back to its state with nothing selected.
    Search(QStringLiteral("dogs"));
    EXPECT_TRUE(panel->ImagesGrid->SelectedItems().isEmpty());
    EXPECT_FALSE(panel->InsertButton->isEnabled());
    EXPECT_EQ(panel->InsertButton->text(), QStringLiteral("Insert"));
}

TEST_F(PanelTest, InsertDownloadsWithProgressAndHandsThePicturesOverInTheirOrder) {
    Search(QStringLiteral("cats"));
    // Without the block, the filter change would start a new search and replace the results about
    // to be clicked. The size is still handed over below as Medium, which shows that the insert
    // reads the box when it runs and not when the search was made.
    panel->cmbSize->blockSignals(true);
    panel->cmbSize->setCurrentIndex(2);
    panel->cmbSize->blockSignals(false);
    // Clicked out of list order, so that the end of the test can tell the order of selection (2,
    // 0, 1) from that of the list (0, 1, 2).
    for (const int i : {2, 0, 1})
        ClickTile(i);
    QSignalSpy selected(panel.get(), &BingImageSearchControl::ImagesSelected);
    pictures.Hold("/full");
    QTest::mouseClick(panel->InsertButton, Qt::LeftButton);
    EXPECT_FALSE(panel->InsertButton->isEnabled());
    ASSERT_TRUE(pictures.WaitForRequests(3, "/full"));
    // All three requests are out and none is answered: the downloads run side by side, and
    // progress is not shown until the first one has finished.
    EXPECT_FALSE(panel->ProgressPanel->isVisible());

    // Progress is the finished share with two decimals: 1 / 3 is 33.33% and 2 / 3 is 66.67%. Each
    // text has to be seen before the next release, or two steps could run together and the first
    // be missed.
    for (const char* shown : {"33.33%", "66.67%"}) {
        pictures.ReleaseOne("/full");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return panel->ProgressPanel->isVisible() && panel->ProgressText->text() == QLatin1String(shown); },
            3000))
            << shown;
        // Pictures are handed over together, so no signal may come while one is still loading.
        EXPECT_TRUE(selected.isEmpty());
    }
    pictures.ReleaseOne("/full");
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected.count() == 1; }, 3000));
    // Hiding the progress panel does not reset its text, so the last value can still be read.
    EXPECT_EQ(panel->ProgressText->text(), QStringLiteral("100.00%"));
    EXPECT_FALSE(panel->ProgressPanel->isVisible());

    EXPECT_EQ(selected[0][0].value<QObject*>(), panel.get());
    const auto args = selected[0][1].value<EventArgs::SelectedImagesArgs>();
    EXPECT_EQ(args.SearchTerm, QStringLiteral("cats"));
    ASSERT_TRUE(args.ImageSize.has_value());
    EXPECT_EQ(args.ImageSize->Key, QStringLiteral("Medium"));
    ASSERT_TRUE(args.ImageType.has_value());
    EXPECT_EQ(args.ImageType->Name, QStringLiteral("All"));
    ASSERT_EQ(args.Images.size(), 3);
    // order[k] is the tile of the k-th click. Each picture has its own colour, so a picture in the
    // wrong place is noticed.
    const int order[] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        ASSERT_FALSE(args.Images[k].isNull());
        EXPECT_EQ(args.Images[k].size(), QSize(320, 240));
        EXPECT_EQ(args.Images[k].format(), platform::BitmapFormat);
        EXPECT_TRUE(Near(args.Images[k].pixelColor(160, 120), PictureColor(order[k]))) << k;
    }
    EXPECT_TRUE(panel->InsertButton->isEnabled());
    // An insert leaves the selection as it was, which is why the button is enabled again.
    EXPECT_EQ(panel->ImagesGrid->SelectedItems().size(), 3);
}

TEST_F(PanelTest, ASecondInsertCannotStartWhileOneRunsAndTheCountIsFixedAtTheStart) {
    Search(QStringLiteral("cats"));
    ClickTile(0);
    ClickTile(1);
    QSignalSpy selected(panel.get(), &BingImageSearchControl::ImagesSelected);
    pictures.Hold("/full");
    QTest::mouseClick(panel->InsertButton, Qt::LeftButton);
    ASSERT_TRUE(pictures.WaitForRequests(2, "/full"));
    // The button is disabled, so a click on it would do nothing. Calling the handler directly
    // tests that it refuses a second run by itself.
    platform::FireAndForget(panel->Insert_Click(), "a second insert");
    // A tile picked during the run changes the caption but not the run: progress still counts out
    // of two, so one finished picture is 50.00%, and two pictures are handed over.
    ClickTile(2);
    EXPECT_FALSE(panel->InsertButton->isEnabled());
    EXPECT_EQ(panel->InsertButton->text(), QStringLiteral("Insert (3)"));

    pictures.ReleaseOne("/full");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->ProgressText->text() == QLatin1String("50.00%"); }, 3000));
    pictures.Release("/full");
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected.count() == 1; }, 3000));
    // Leaves time for a second signal or a late download, which would show in the counts below.
    QTest::qWait(200);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(pictures.RequestsTo("/full").size(), 2);
    EXPECT_EQ(selected[0][1].value<EventArgs::SelectedImagesArgs>().Images.size(), 2);
    EXPECT_TRUE(panel->InsertButton->isEnabled());
}

// One picture to insert: where its full address points, whether its thumbnail can be had, and
// which of the two has to arrive.
struct FallbackCase {
    const char* name;
    // The full picture's address on the picture server, or an address of its own.
    const char* content;
    bool thumbnailWorks;
    // The thumbnail, the full picture or nothing.
    enum { Thumbnail, Picture, Nothing } expected;
};

inline void PrintTo(const FallbackCase& c, std::ostream* out) {
    *out << c.name;
}

// A small PNG whose header claims 60000 x 60000 pixels: decoding it would
// ask for some 14 GB.
QByteArray HugePng() {
    // Starts from a real PNG, so that the changed size is the only thing a decoder can object to.
    QByteArray png = testing::PngBytes(8, 8, Qt::red);
    // IHDR's data starts at byte 16: width and height, then its CRC at 29.
    qToBigEndian<quint32>(60000, png.data() + 16);
    // PNG stores the width and then the height as four bytes each, most significant byte first.
    qToBigEndian<quint32>(60000, png.data() + 20);
    // A PNG chunk's CRC covers its type and data but not its length. The signature takes 8 bytes
    // and the length 4, so the type starts at byte 12, and 4 bytes of type with 13 of data make
    // 17. With the old CRC the file could be refused for its checksum, and the size limit would go
    // untested.
    const quint32 crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
    qToBigEndian<quint32>(crc, png.data() + 29);
    return png;
}

class InsertFallbacks : public PanelFixture, public ::testing::WithParamInterface<FallbackCase> {
protected:
    // Answers with a single picture built from the case. A content that starts with a slash is a
    // path on the picture server and gets its address in front; anything else, such as a file:
    // address, goes into the reply unchanged.
    FakeReply SearchReply(const testing::RecordedRequest&) override {
        const QString content = QString::fromLatin1(GetParam().content);
        const QString full = content.startsWith(QLatin1Char('/')) ? pictures.Address(content) : content;
        const QString thumbnail =
            pictures.Address(GetParam().thumbnailWorks ? QStringLiteral("/thumb-cats?i=0") : QStringLiteral("/gone"));
        return FakeReply::Json(testing::ImageReply({{thumbnail, full}}));
    }
};

TEST_P(InsertFallbacks, AFailedPictureIsInsertedAsItsThumbnailOrAsNothing) {
    // Three ways for a download to give no picture: an error status, a body that is plain text,
    // and a picture with far too many pixels. The routes have to stand before the insert asks for
    // them.
    pictures.Route("/missing", [](const testing::RecordedRequest&) {
        FakeReply reply = FakeReply::Bytes("<html>not here</html>", "text/html");
        reply.Status = 404;
        return reply;
    });
    pictures.Route("/text", FakeReply::Bytes("just text", "text/plain"));
    pictures.Route("/huge", FakeReply::Bytes(HugePng(), "image/png"));
    Search(QStringLiteral("cats"));
    ASSERT_EQ(panel->Images().Count(), 1);
    ClickTile(0);
    QSignalSpy selected(panel.get(), &BingImageSearchControl::ImagesSelected);
    QTest::mouseClick(panel->InsertButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected.count() == 1; }, 5000));
    const auto args = selected[0][1].value<EventArgs::SelectedImagesArgs>();
    // A failed picture keeps its place in the list, as a null image if need be, so the entries
    // still match the selection one to one.
    ASSERT_EQ(args.Images.size(), 1);
    const QImage& bitmap = args.Images[0];
    switch (GetParam().expected) {
    case FallbackCase::Nothing:
        EXPECT_TRUE(bitmap.isNull());
        break;
    case FallbackCase::Thumbnail:
        ASSERT_FALSE(bitmap.isNull());
        // The size tells the two apart: thumbnails are 64 x 48 and full pictures 320 x 240.
        EXPECT_EQ(bitmap.size(), QSize(64, 48));
        EXPECT_TRUE(Near(bitmap.pixelColor(5, 5), ThumbnailColor(0)));
        break;
    case FallbackCase::Picture:
        ASSERT_FALSE(bitmap.isNull());
        EXPECT_EQ(bitmap.size(), QSize(320, 240));
        break;
    }
    // A picture counts as done whichever way it ended. If failures were left out, progress would
    // stop short of 100.00%.
    EXPECT_EQ(panel->ProgressText->text(), QStringLiteral("100.00%"));
}

// BothFail is the one case with nothing left to fall back on. The other failures all have a
// working thumbnail and must use it.
INSTANTIATE_TEST_SUITE_P(PanelTest, InsertFallbacks,
                         ::testing::Values(FallbackCase{"FullPicture", "/full?i=0", true, FallbackCase::Picture},
                                           FallbackCase{"ErrorStatus", "/missing", true, FallbackCase::Thumbnail},
                                           FallbackCase{"NotAPicture", "/text", true, FallbackCase::Thumbnail},
                                           FallbackCase{"TooManyPixels", "/huge", true, FallbackCase::Thumbnail},
                                           FallbackCase{"FileAddress", "file:///etc/hostname", true,
                                                        FallbackCase::Thumbnail},
                                           FallbackCase{"NoAddress", "", true, FallbackCase::Thumbnail},
                                           FallbackCase{"BothFail", "/missing", false, FallbackCase::Nothing}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ColumnCase {
    double width;
    int columns;
    double side;
};

inline void PrintTo(const ColumnCase& c, std::ostream* out) {
    *out << c.width;
}

class TileColumns : public PanelFixture, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(TileColumns, FillTheWidthWithSquareTiles) {
    // Calls the size handler directly, so the exact width reaches it without the frame or scroll
    // bar of a real window. The height is the same in each case and the expected values follow
    // from the width alone.
    panel->ItemsWrapGrid_SizeChanged(QSizeF(GetParam().width, 400));
    EXPECT_EQ(panel->ImagesGrid->MaximumRowsOrColumns(), GetParam().columns);
    // Sides are fractions here: 1000 / 6 is 166.666..., and the table's 166.67 lies within the
    // tolerance.
    EXPECT_NEAR(panel->ImagesGrid->ItemWidth(), GetParam().side, 0.01);
    EXPECT_NEAR(panel->ImagesGrid->ItemHeight(), GetParam().side, 0.01);
}

// The columns are the whole part of width / 160, at least 1, and the side is width / columns. 900
// / 160 gives 5 columns and 900 / 5 = 180; 320 gives 2 columns of 160.
INSTANTIATE_TEST_SUITE_P(PanelTest, TileColumns,
                         ::testing::Values(ColumnCase{800, 5, 160}, ColumnCase{900, 5, 180},
                                           ColumnCase{1000, 6, 166.67}, ColumnCase{320, 2, 160},
                                           // Narrower than a tile: still one column.
                                           ColumnCase{159, 1, 159}, ColumnCase{40, 1, 40}));

TEST_F(PanelTest, ShowingThePanelAgainClearsTheSelectionAndCancelSaysSo) {
    Search(QStringLiteral("cats"));
    ClickTile(0);
    ClickTile(4);
    // Hiding and showing drops the selection alone; the results and the search term stay, and no
    // new search is needed.
    panel->hide();
    panel->show();
    EXPECT_TRUE(panel->ImagesGrid->SelectedItems().isEmpty());
    EXPECT_FALSE(panel->InsertButton->isEnabled());
    EXPECT_EQ(panel->Images().Count(), 20);
    EXPECT_EQ(panel->tbSearchTerm->text(), QStringLiteral("cats"));

    QSignalSpy canceled(panel.get(), &BingImageSearchControl::Canceled);
    QTest::mouseClick(panel->CancelButton, Qt::LeftButton);
    ASSERT_EQ(canceled.count(), 1);
    // The signal carries the panel that sent it, as ImagesSelected does.
    EXPECT_EQ(canceled[0][0].value<QObject*>(), panel.get());
}

TEST_F(PanelTest, ThumbnailsOfAReplacedResultListNeverLandAndFreeTheirSlots) {
    // Held thumbnails never finish, so the first search takes up the load slots and keeps them.
    pictures.Hold("/thumb-cats");
    Search(QStringLiteral("cats"));
    ASSERT_TRUE(pictures.WaitForRequests(platform::BitmapImage::MaxConcurrentLoads, "/thumb-cats"));
    // Replaces the list while the old loads still hang. The new thumbnails can load only if the
    // old ones give up their slots.
    Search(QStringLiteral("dogs"));
    // The new thumbnails do not wait for the old ones.
    ASSERT_TRUE(WaitForThumbnails());
    // Let go only when the new list is complete, so that an old answer, if still listened to,
    // would arrive late and could land on a new tile.
    pictures.Release("/thumb-cats");
    QTest::qWait(100);
    ASSERT_EQ(panel->Images().Count(), 20);
    for (const Models::ImagePtr& image : panel->Images())
        EXPECT_TRUE(image->ThumbnailImageUrl().contains(QStringLiteral("/thumb-dogs")))
            << image->ThumbnailImageUrl().toStdString();
    // The count has not grown since the list was replaced: old thumbnails that were still waiting
    // for a slot were never requested.
    EXPECT_EQ(pictures.RequestsTo("/thumb-cats").size(), platform::BitmapImage::MaxConcurrentLoads);
    // The panel closed the old connections itself instead of waiting for their answers, and that
    // is what freed the slots.
    for (const testing::RecordedRequest& request : pictures.RequestsTo("/thumb-cats"))
        EXPECT_TRUE(request.ClosedByClient);
}

// address and key tell which of the two settings is present. Both are needed, so one missing is
// enough for the message.
struct SetupCase {
    const char* name;
    bool address;
    bool key;
};

inline void PrintTo(const SetupCase& c, std::ostream* out) {
    *out << c.name;
}

class PanelNotSetUp : public PanelFixture, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(PanelNotSetUp, SaysWhereToSetItAndSendsNothing) {
    // The address comes from the environment and has to be there before the control is built,
    // whereas the key is given to the control afterwards.
    qputenv("MQ_IMAGE_SEARCH_URL", GetParam().address ? service.BaseAddress().toUtf8() : QByteArray());
    BingImageSearchControl unset;
    unset.SetAPIKey(GetParam().key ? TestKey : QString());
    unset.show();
    EXPECT_TRUE(unset.StatusText->isVisible());
    EXPECT_EQ(unset.StatusText->text(), ImageSearchSettings::NotSetUpText());
    // Plain text is set because a label would otherwise guess from the content whether to read it
    // as rich text.
    EXPECT_EQ(unset.StatusText->textFormat(), Qt::PlainText);
    unset.tbSearchTerm->setText(QStringLiteral("cats"));
    // The button can be pressed without the settings, but the press must neither send a request
    // nor take the message away.
    QTest::mouseClick(unset.SearchButton, Qt::LeftButton);
    // A short pause for a request that should not come, since there is no state to wait for.
    QTest::qWait(50);
    EXPECT_TRUE(service.Requests().isEmpty());
    EXPECT_TRUE(unset.StatusText->isVisible());
    // With the address in place, a key set later is enough: the message goes at once, without a
    // new control or a search.
    if (GetParam().address) {
        unset.SetAPIKey(TestKey);
        EXPECT_FALSE(unset.StatusText->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(PanelTest, PanelNotSetUp,
                         ::testing::Values(SetupCase{"Neither", false, false}, SetupCase{"NoKey", true, false},
                                           SetupCase{"NoAddress", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mq::BingImageSearch
