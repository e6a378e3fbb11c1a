/*
 * Checks the save picker: the filters it offers, the extension it adds to a name, and the file it
 * gives back. As with the open picker, the answer comes either from a static answerer function,
 * cleared after each test, or from a real QFileDialog under a test window. The chosen path passes
 * through the extension rule before it becomes a StorageFile, so both routes expect ".mq" on a
 * name typed without it. The replace question appears in a nested event loop inside accept(), so
 * its answer has to be queued beforehand.
 */
#include "platform/ui/FileSavePicker.h"

#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

using mq::testing::Await;
using mq::testing::DataDir;

// The label shown to the user, then the extensions; the first extension is the one added to a bare
// name.
const std::pair<QString, QStringList> DocumentType{"Tavrel Marqueboard File", {".mq"}};

class FileSavePickerTest : public ::testing::Test {
protected:
    void TearDown() override { FileSavePicker::SetAnswererForTesting(nullptr); }
};

TEST_F(FileSavePickerTest, TheAnswererSeesTheSettingsAndItsAnswerGetsTheExtension) {
    FileSavePicker picker;
    picker.SuggestedStartLocation = PickerLocationId::DocumentsLibrary;
    picker.FileTypeChoices = {DocumentType};
    picker.SuggestedFileName = "Untitled";
    int asked = 0;
    FileSavePicker::SetAnswererForTesting([&](const FileSavePicker& seen) -> std::optional<QString> {
        ++asked;
        EXPECT_EQ(seen.SuggestedStartLocation, PickerLocationId::DocumentsLibrary);
        EXPECT_EQ(seen.FileTypeChoices, (QList<std::pair<QString, QStringList>>{DocumentType}));
        EXPECT_EQ(seen.SuggestedFileName, "Untitled");
        // The dot in the name must not pass for an extension: " notes" is not one of the choice's,
        // so ".mq" is still added.
        return DataDir() + "/My. notes";
    });
    const std::optional<StorageFile> file = Await(picker.PickSaveFileAsync());
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->Path(), DataDir() + "/My. notes.mq");
    EXPECT_EQ(file->FileType(), ".mq");
}

TEST_F(FileSavePickerTest, ACancelledOrEmptyAnswerIsNoFile) {
    FileSavePicker picker;
    picker.FileTypeChoices = {DocumentType};
    FileSavePicker::SetAnswererForTesting([](const FileSavePicker&) { return std::optional<QString>(); });
    EXPECT_FALSE(Await(picker.PickSaveFileAsync()).has_value());
    FileSavePicker::SetAnswererForTesting([](const FileSavePicker&) { return std::optional<QString>(""); });
    EXPECT_FALSE(Await(picker.PickSaveFileAsync()).has_value());
}

// The choice field is an index into the filters that are offered, which can be fewer than the
// entries in FileTypeChoices.
struct ExtensionCase {
    const char* name;
    QString path;
    int choice;
    QString expected;
};

class FileSavePickerExtension : public FileSavePickerTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(FileSavePickerExtension, AppendsTheChoicesFirstExtensionWhenItHasNone) {
    FileSavePicker picker;
    // Only two of these three choices are offered, because "Nothing plain" has no usable
    // extension. "jpg" is accepted without its dot and ".p*g" is ignored.
    picker.FileTypeChoices = {DocumentType, {"Pictures", {".png", "jpg", ".p*g"}}, {"Nothing plain", {"*"}}};
    EXPECT_EQ(picker.WithExtension(GetParam().path, GetParam().choice), GetParam().expected);
}

// A path keeps its ending if that matches one of the choice's extensions in any letter case, so
// "/d/Book.MQ" stays as typed. A foreign ending is kept as part of the name: "/d/Book.txt" becomes
// "/d/Book.txt.mq". An index without an offered choice leaves the path unchanged.
INSTANTIATE_TEST_SUITE_P(FileSavePicker, FileSavePickerExtension,
                         ::testing::Values(ExtensionCase{"Plain", "/d/Book", 0, "/d/Book.mq"},
                                           ExtensionCase{"AlreadyThere", "/d/Book.mq", 0, "/d/Book.mq"},
                                           ExtensionCase{"OtherLetterCase", "/d/Book.MQ", 0, "/d/Book.MQ"},
                                           ExtensionCase{"OtherExtension", "/d/Book.txt", 0, "/d/Book.txt.mq"},
                                           ExtensionCase{"DotInName", "/d/My. notes", 0, "/d/My. notes.mq"},
                                           // ".mq" alone is a name without extension.
                                           ExtensionCase{"OnlyTheExtension", "/d/.mq", 0, "/d/.mq"},
                                           ExtensionCase{"SecondExtensionOfTheChoice", "/d/photo.jpg", 1,
                                                         "/d/photo.jpg"},
                                           ExtensionCase{"FirstOfTheSecondChoice", "/d/photo", 1, "/d/photo.png"},
                                           // The choice without a plain extension is not offered, so index 2 is none.
                                           ExtensionCase{"NoSuchChoice", "/d/Book", 2, "/d/Book"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSavePickerTest, OffersOneFilterPerChoiceWithItsPlainExtensions) {
    FileSavePicker picker;
    picker.FileTypeChoices = {DocumentType, {"Pictures", {".png", "jpg", ".p*g", "../x"}}, {"Anything", {"*"}}};
    // "Anything" disappears altogether, since "*" is no plain extension. The open picker instead
    // falls back to "*" when nothing is left.
    EXPECT_EQ(picker.NameFilters(), (QStringList{"Tavrel Marqueboard File (*.mq)", "Pictures (*.png *.jpg)"}));
}

// The real dialog, answered as a user would.
class FileSavePickerDialog : public FileSavePickerTest {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
    }

    QCoro::Task<std::optional<StorageFile>> Pick(const QString& suggestedName = "Untitled") {
        picker = std::make_unique<FileSavePicker>(window.get());
        picker->FileTypeChoices = {DocumentType};
        picker->SuggestedFileName = suggestedName;
        return picker->PickSaveFileAsync();
    }

    QFileDialog* Dialog() const { return window->findChild<QFileDialog*>(); }

    // Answers the replace question that the dialog asks in its own loop.
    static void AnswerReplaceQuestion(QFileDialog* dialog, QMessageBox::StandardButton answer, bool* asked) {
        // The dialog is the timer's context object, so a pending call is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(0, dialog, [dialog, answer, asked] {
            for (QMessageBox* box : dialog->findChildren<QMessageBox*>()) {
                // A box that exists but is not on screen is not yet the question being asked.
                if (!box->isVisible())
                    continue;
                *asked = true;
                // The click ends the message box's loop and lets the waiting accept() carry on.
                // The flag is set before it, so the caller sees it as soon as accept() returns.
                box->button(answer)->click();
                return;
            }
            // No question yet, so it looks again on the next pass of the event loop. The polling
            // ends with a click or with the dialog's destruction.
            AnswerReplaceQuestion(dialog, answer, asked);
        });
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<FileSavePicker> picker;
};

// Resolves only the folder and adds the name back, because canonicalFilePath() is empty for a file
// that does not exist, and a file chosen for saving often does not.
QString Canonical(const QString& path) {
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() + "/" + QFileInfo(path).fileName();
}

TEST_F(FileSavePickerDialog, OpensWindowModalForSavingAndGivesTheNameWithItsExtension) {
    auto task = Pick("My. notes");
    QFileDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Tavrel Marqueboard File (*.mq)"});
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    // The dialog shows the suggested name unchanged; the extension is added only to the result.
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), "My. notes");
    // The picker is not needed once the dialog is open.
    picker.reset();
    dialog->selectFile(DataDir() + "/Lecture 3");
    static_cast<QDialog*>(dialog)->accept();

    const std::optional<StorageFile> file = Await(std::move(task));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(Canonical(file->Path()), Canonical(DataDir() + "/Lecture 3.mq"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(FileSavePickerDialog, ASuggestedNameWithFoldersIsOnlyAName) {
    auto task = Pick("../../elsewhere/Book");
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_FALSE(Dialog()->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(Dialog()->selectedFiles().first()).fileName(), "Book");
    // The folders in the suggestion are cut off, so "../../elsewhere/Book" lands as "Book" in the
    // start folder. The picker is kept alive here to ask it for that folder.
    EXPECT_EQ(Canonical(Dialog()->selectedFiles().first()), Canonical(picker->StartFolder() + "/Book"));
    Dialog()->reject();
    EXPECT_FALSE(Await(std::move(task)).has_value());
}

// The name typed is "notes"; the file written would be "notes.mq", which
// exists: the question must be about that file.
TEST_F(FileSavePickerDialog, ReplacingTheFileWithTheAddedExtensionIsAsked) {
    mq::testing::WriteFile(DataDir() + "/notes.mq", "the earlier document");
    // Each answer gets a fresh picker and dialog, while the existing file stays in place for both
    // rounds.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        auto task = Pick();
        QFileDialog* dialog = Dialog();
        ASSERT_NE(dialog, nullptr);
        // No file is called plain "notes", so a check of the typed name alone would ask nothing.
        dialog->selectFile(DataDir() + "/notes");
        bool asked = false;
        // Must be queued before accept(), which does not return until the question has been
        // answered.
        AnswerReplaceQuestion(dialog, answer, &asked);
        static_cast<QDialog*>(dialog)->accept();
        EXPECT_TRUE(asked);
        if (answer == QMessageBox::No) {
            // Refused: the dialog stays open for another name.
            EXPECT_TRUE(dialog->isVisible());
            // The task is still waiting after the refusal; only closing the dialog lets Await
            // finish.
            dialog->reject();
            EXPECT_FALSE(Await(std::move(task)).has_value());
        } else {
            const std::optional<StorageFile> file = Await(std::move(task));
            ASSERT_TRUE(file.has_value());
            EXPECT_EQ(Canonical(file->Path()), Canonical(DataDir() + "/notes.mq"));
        }
        // Removes this round's dialog, so that Dialog() finds the new one in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Even after Yes the content is unchanged: the picker only names the file and leaves the
    // writing to its caller.
    EXPECT_EQ(mq::testing::ReadFile(DataDir() + "/notes.mq"), "the earlier document");
}

TEST_F(FileSavePickerDialog, CancellingGivesNoFile) {
    auto task = Pick();
    ASSERT_NE(Dialog(), nullptr);
    Dialog()->reject();
    EXPECT_FALSE(Await(std::move(task)).has_value());
}

TEST_F(FileSavePickerDialog, AWindowClosedUnderTheDialogGivesNoFile) {
    auto task = Pick();
    ASSERT_NE(Dialog(), nullptr);
    // Takes the dialog down with its parent, which must count as a cancelled choice and end the
    // task.
    window.reset();
    EXPECT_FALSE(Await(std::move(task)).has_value());
}

} // namespace
} // namespace mq::platform
