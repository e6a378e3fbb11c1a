/*
 * Drives the share type, QR code and mail dialogs as a person would, over a window that is really
 * shown. Most tests pass an action to Run, which opens the dialog, performs the action and waits
 * for the dialog's result; the others hold the task themselves to look at the dialog in between.
 * What was chosen is read from the dialog after it has closed. The QR dialog's lifetime is a
 * setting shared by its instances, so the fixture resets it after each test. The countdown text
 * and the address check are static functions and are tested from tables without a window.
 */
#include "sharing/EmailPdfDialog.h"
#include "sharing/QrCode.h"
#include "sharing/QrCodeDialog.h"
#include "sharing/ShareTypeDialog.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace mq {
namespace {

using platform::ContentDialog;

// A radio button takes clicks on its circle and label only.
void Check(QRadioButton* choice) {
    // Eight pixels from the left edge at half height lands on the circle; the default position,
    // the widget's centre, can miss both circle and label when the button is wide.
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
}
using platform::ContentDialogResult;

// The real dialogs, shown over a real window and answered with real clicks and keys.
class ShareDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The lifetime outlives the dialog it was set for. Zeros bring back the normal five minutes,
    // which later tests rely on when they expect "4m 59s".
    void TearDown() override { QrCodeDialog::SetLifetimeForTesting(0, 0); }

    // Shows the dialog, does what a person does once it is open, and waits for it to close.
    ContentDialogResult Run(ContentDialog& dialog, const std::function<void()>& act) {
        // The task starts running at the call and has opened the dialog by the time it is first
        // suspended, so IsOpen holds at once and act can click straight away. The action has to
        // bring about the closing, since the result is awaited after it.
        QCoro::Task<ContentDialogResult> shown = dialog.ShowAsync(window.get());
        EXPECT_TRUE(dialog.IsOpen());
        act();
        QTest::qWait(10);
        return testing::Await(std::move(shown));
    }

    // Dialogs are locals of the test bodies, so they are destroyed before the window they were
    // shown over.
    std::unique_ptr<QWidget> window;
};

// The name becomes the end of the test's name, so it has to be unique in the table and made of
// letters and digits.
struct ShareCase {
    const char* name;
    std::function<void(ShareTypeDialog&)> act;
    ShareType expected;
};

// Takes WithParamInterface rather than TestWithParam, because ShareDialogs already derives from
// ::testing::Test and a second such base would be ambiguous.
class ShareTypeChoice : public ShareDialogs, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareTypeChoice, OnlyTheShareButtonShares) {
    ShareTypeDialog dialog;
    Run(dialog, [&] { GetParam().act(dialog); });
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(dialog.ChosenShare(), GetParam().expected);
}

// Sharing without touching a choice gives Pdf. The ways out without the share button check
// SinglePage first where they can, so a dialog that reported the checked choice instead of None
// would be caught.
INSTANTIATE_TEST_SUITE_P(
    Ways, ShareTypeChoice,
    ::testing::Values(ShareCase{"ShareAtOnceIsPdf",
                                [](ShareTypeDialog& d) { QTest::mouseClick(d.ShareNowButton, Qt::LeftButton); },
                                ShareType::Pdf},
                      ShareCase{"ThisPage",
                                [](ShareTypeDialog& d) {
                                    Check(d.SinglePage);
                                    QTest::mouseClick(d.ShareNowButton, Qt::LeftButton);
                                },
                                ShareType::Png},
                      ShareCase{"TheLastCheckedCounts",
                                [](ShareTypeDialog& d) {
                                    Check(d.SinglePage);
                                    Check(d.AllPagesNative);
                                    QTest::mouseClick(d.ShareNowButton, Qt::LeftButton);
                                },
                                ShareType::Native},
                      ShareCase{"Cancel",
                                [](ShareTypeDialog& d) {
                                    Check(d.SinglePage);
                                    QTest::mouseClick(d.CancelNowButton, Qt::LeftButton);
                                },
                                ShareType::None},
                      ShareCase{"Escape",
                                [](ShareTypeDialog& d) {
                                    Check(d.SinglePage);
                                    QTest::keyClick(&d, Qt::Key_Escape);
                                },
                                ShareType::None},
                      ShareCase{"ClosedFromOutside", [](ShareTypeDialog& d) { d.Hide(); }, ShareType::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShareDialogs, TheQrShareOffersNoDocument) {
    ShareTypeDialog dialog;
    dialog.HideNativeFormat();
    // isVisible is true only while the dialog itself is shown, so the choices are looked at inside
    // the action and not after Run.
    Run(dialog, [&] {
        EXPECT_FALSE(dialog.AllPagesNative->isVisible());
        EXPECT_TRUE(dialog.SinglePage->isVisible());
        EXPECT_TRUE(dialog.AllPages->isVisible());
        QTest::mouseClick(dialog.ShareNowButton, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.ChosenShare(), ShareType::Pdf);
}

struct CountdownCase {
    qint64 remainingMs;
    const char* text;
};

class CountdownText : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(CountdownText, ShowsWholeMinutesAndTwoDigitSeconds) {
    EXPECT_EQ(QrCodeDialog::CountdownText(GetParam().remainingMs), QString::fromUtf8(GetParam().text));
}

// Milliseconds are rounded down to whole seconds before they are split: 245500 gives 245 seconds,
// so 4 minutes and 5 seconds, written "05". With 400 left the text already says zero.
INSTANTIATE_TEST_SUITE_P(Times, CountdownText,
                         ::testing::Values(CountdownCase{300000, "QR Code will expire in 5m 00s"},
                                           CountdownCase{299999, "QR Code will expire in 4m 59s"},
                                           CountdownCase{245500, "QR Code will expire in 4m 05s"},
                                           CountdownCase{250200, "QR Code will expire in 4m 10s"},
                                           CountdownCase{69000, "QR Code will expire in 1m 09s"},
                                           CountdownCase{400, "QR Code will expire in 0m 00s"}));

TEST_F(ShareDialogs, TheQrDialogCountsDownAndClosesItselfWhenTheCodeExpires) {
    QrCodeDialog::SetLifetimeForTesting(1500, 100);
    QrCodeDialog dialog(ImageUtils::GetQrCode("https://share.example.org/abc"));
    // Until the dialog is shown the text is the full five minutes, whatever lifetime was set.
    EXPECT_EQ(dialog.TimerText(), "QR Code will expire in 5m 00s");
    QSignalSpy changes(&dialog, &QrCodeDialog::PropertyChanged);
    QStringList lines;
    // Connected before ShowAsync, because the first change is signalled during that call and would
    // otherwise be missed.
    QObject::connect(&dialog, &QrCodeDialog::PropertyChanged, [&] { lines.append(dialog.TimerText()); });
    QCoro::Task<ContentDialogResult> shown = dialog.ShowAsync(window.get());
    // The first line at once, worked out from the clock.
    ASSERT_FALSE(lines.isEmpty());
    // A little under 1500 ms remain by now, which rounds down to one second.
    EXPECT_EQ(lines.front(), "QR Code will expire in 0m 01s");
    EXPECT_TRUE(dialog.QrImage->pixmap().width() > 0);
    // Nobody clicks here; the await ends only because the dialog closes itself, and that counts as
    // None.
    EXPECT_EQ(testing::Await(std::move(shown)), ContentDialogResult::None);
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_FALSE(dialog.IsCountingDown());
    EXPECT_EQ(lines.back(), "QR Code will expire in 0m 00s");
    EXPECT_EQ(changes.first().first().toString(), "TimerText");
}

TEST_F(ShareDialogs, ExpireNowOrEscapeClosesTheQrDialogAndStopsTheCountdown) {
    for (const bool escape : {false, true}) {
        QrCodeDialog dialog(ImageUtils::GetQrCode("https://share.example.org/abc"));
        Run(dialog, [&] {
            EXPECT_TRUE(dialog.IsCountingDown());
            // Some time has passed since the countdown began, so just under 300000 ms remain and
            // the text shows 4m 59s, not 5m 00s.
            EXPECT_EQ(dialog.TimerText(), "QR Code will expire in 4m 59s");
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.ExpireNowButton, Qt::LeftButton);
        });
        EXPECT_FALSE(dialog.IsOpen());
        EXPECT_FALSE(dialog.IsCountingDown());
    }
}

struct AddressCase {
    const char* address;
    bool valid;
};

class EmailAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(EmailAddress, IsFoundAnywhereInTheTextAsTyped) {
    EXPECT_EQ(EmailPdfDialog::IsValidEmailAddress(QString::fromUtf8(GetParam().address)), GetParam().valid);
}

// The address may stand between other text, as with a display name and angle brackets, and spaces
// around it do no harm. It needs something before the @ and a dot in the domain after it.
INSTANTIATE_TEST_SUITE_P(Addresses, EmailAddress,
                         ::testing::Values(AddressCase{"anna@example.org", true},
                                           AddressCase{"Anna Berg <anna.berg@mail.example.org>  ", true},
                                           AddressCase{"o'neil+x@sub-domain.example.co.uk", true},
                                           AddressCase{"jürgen@beispiel.de", true}, AddressCase{"", false},
                                           AddressCase{"   ", false}, AddressCase{"anna@example", false},
                                           AddressCase{"anna.example.org", false}, AddressCase{"@example.org", false}));

TEST_F(ShareDialogs, ConfirmingTheMailDialogCleansTheNameAndAddsTheExtension) {
    EmailPdfDialog dialog("Plan", ShareType::Pdf);
    EXPECT_EQ(dialog.PdfFileName(), "Plan");
    bool send = false;
    QCoro::Task<bool> asked = dialog.AskAsync(window.get());
    QTest::keyClicks(dialog.AddressTextBox, "anna@example.org");
    dialog.FileNameTextBox->setText("Plan: Week 3?");
    QPushButton* primary = nullptr;
    // The button is found by its label, so a changed or translated "Send" makes the ASSERT below
    // fail.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "Send")
            primary = button;
    ASSERT_NE(primary, nullptr);
    QTest::mouseClick(primary, Qt::LeftButton);
    send = testing::Await(std::move(asked));
    EXPECT_TRUE(send);
    // Confirming drops the colon and the question mark, then adds ".pdf" to "Plan Week 3".
    EXPECT_EQ(dialog.PdfFileName(), "Plan Week 3.pdf");
    EXPECT_EQ(dialog.SendToAddress(), "anna@example.org");

    // Any other way out sends nothing.
    for (const bool escape : {false, true}) {
        EmailPdfDialog other("Plan.PDF", ShareType::Pdf);
        QCoro::Task<bool> again = other.AskAsync(window.get());
        if (escape) {
            QTest::keyClick(&other, Qt::Key_Escape);
        } else {
            for (QPushButton* button : other.findChildren<QPushButton*>())
                if (button->text() == "Cancel")
                    QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_FALSE(testing::Await(std::move(again)));
        EXPECT_EQ(other.PdfFileName(), "Plan.PDF");
    }
}

TEST_F(ShareDialogs, TheQrDialogShowsTheWholeCodeSharpWithItsCountdownUnderIt) {
    const QImage code = ImageUtils::GetQrCode("https://share.example.org/s/7f3a9c");
    QrCodeDialog dialog(code);
    Run(dialog, [&] {
        // Lets the event loop lay out and paint the dialog before the window is grabbed.
        QTest::qWait(50);
        const QImage seen = window->grab().toImage();
        if (const QByteArray shots = qgetenv("MQ_SCREENSHOT_DIR"); !shots.isEmpty())
            seen.save(QString::fromLocal8Bit(shots) + "/qr-dialog.png");
        // The code as drawn on screen: every module a solid square, black or white.
        const QRect shown(dialog.QrImage->mapTo(window.get(), QPoint(0, 0)), dialog.QrImage->size());
        // The pixmap's size is in device pixels; dividing by its ratio gives the size it takes up
        // in the label, where it is centred.
        const QSize side = dialog.QrImage->pixmap().size() / dialog.QrImage->pixmap().devicePixelRatio();
        const QRect codeRect(shown.center() - QPoint(side.width() / 2, side.height() / 2), side);
        ASSERT_TRUE(QRect(QPoint(0, 0), seen.size()).contains(codeRect));
        // Side of one module on screen: a code 820 pixels wide drawn at 410 has modules of 410 *
        // 20 / 820 = 10.
        const double module = double(side.width()) * ImageUtils::QrPixelsPerModule / code.width();
        int dark = 0;
        const int modules = code.width() / ImageUtils::QrPixelsPerModule;
        for (int y = 0; y < modules; ++y)
            for (int x = 0; x < modules; ++x) {
                // Samples the middle of each module, away from edges that scaling could blur: with
                // modules of 10, column 3 is read at 35.
                const QPoint at = codeRect.topLeft() + QPoint(int((x + 0.5) * module), int((y + 0.5) * module));
                // The 20 and 10 are a module's size and its middle in the source image; they have
                // to follow QrPixelsPerModule if that changes.
                const bool expected = qGray(code.pixel(x * 20 + 10, y * 20 + 10)) < 128;
                const bool onScreen = qGray(seen.pixel(at)) < 128;
                EXPECT_EQ(onScreen, expected) << x << "," << y;
                dark += onScreen;
            }
        // More dark modules than one row holds shows that a code was really drawn and compared,
        // not just a blank area.
        EXPECT_GT(dark, modules);
        EXPECT_TRUE(dialog.TimerTextBlock->isVisible());
        EXPECT_EQ(dialog.TimerTextBlock->text(), "QR Code will expire in 4m 59s");
        EXPECT_GT(dialog.TimerTextBlock->mapTo(window.get(), QPoint(0, 0)).y(), codeRect.bottom());
        dialog.Hide();
    });
}

} // namespace
} // namespace mq
