/*
 * Checks how the open picker hands its settings on, builds its name filter, chooses its start
 * folder and turns an answer into a file. There are two routes to an answer. A function set
 * through the static SetAnswererForTesting stands in for the user, or a real QFileDialog opens as
 * a child of a test window and is accepted, rejected or destroyed. In both, PickSingleFileAsync
 * gives a task and Await waits for its optional file. The answerer is shared by the whole process,
 * so the base fixture clears it after each test.
 */
#include "platform/ui/FileOpenPicker.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

using mq::testing::Await;
using mq::testing::DataDir;

class FileOpenPickerTest : public ::testing::Test {
protected:
    void TearDown() override { FileOpenPicker::SetAnswererForTesting(nullptr); }
};

TEST_F(FileOpenPickerTest, TheAnswererSeesTheSettingsAndItsAnswerIsTheFile) {
    FileOpenPicker picker;
    picker.ViewMode = PickerViewMode::Thumbnail;
    picker.SuggestedStartLocation = PickerLocationId::PicturesLibrary;
    picker.FileTypeFilter = {".jpg", ".png"};
    // Counts the calls, so that a picker that bypasses the answerer or asks it twice fails.
    int asked = 0;
    FileOpenPicker::SetAnswererForTesting([&](const FileOpenPicker& seen) -> std::optional<QString> {
        ++asked;
        EXPECT_EQ(seen.ViewMode, PickerViewMode::Thumbnail);
        EXPECT_EQ(seen.SuggestedStartLocation, PickerLocationId::PicturesLibrary);
        EXPECT_EQ(seen.FileTypeFilter, (QStringList{".jpg", ".png"}));
        return DataDir() + "/chosen.png";
    });
    const std::optional<StorageFile> file = Await(picker.PickSingleFileAsync());
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->Path(), DataDir() + "/chosen.png");
    EXPECT_EQ(file->FileType(), ".png");
}

TEST_F(FileOpenPickerTest, ACancelledOrEmptyAnswerIsNoFile) {
    FileOpenPicker picker;
    FileOpenPicker::SetAnswererForTesting([](const FileOpenPicker&) { return std::optional<QString>(); });
    EXPECT_FALSE(Await(picker.PickSingleFileAsync()).has_value());
    FileOpenPicker::SetAnswererForTesting([](const FileOpenPicker&) { return std::optional<QString>(""); });
    EXPECT_FALSE(Await(picker.PickSingleFileAsync()).has_value());
}

struct FilterCase {
    const char* name;
    QStringList types;
    QString filter;
};

// Takes its parameter from WithParamInterface, because the fixture already derives from Test and
// TestWithParam would bring in a second Test base.
class FileOpenPickerFilter : public FileOpenPickerTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FileOpenPickerFilter, OffersExactlyThePlainExtensions) {
    FileOpenPicker picker;
    picker.FileTypeFilter = GetParam().types;
    EXPECT_EQ(picker.NameFilter(), GetParam().filter);
}

// In "WithoutDotAndRepeated", "mq" gains its dot, ".mq" is then a repeat and is dropped, and "
// .zip " is trimmed, which leaves "*.mq *.zip". A "*" anywhere, or a list with nothing usable
// left, gives "*" alone.
INSTANTIATE_TEST_SUITE_P(FileOpenPicker, FileOpenPickerFilter,
                         ::testing::Values(FilterCase{"Pictures", {".jpg", ".png", ".bmp"}, "*.jpg *.png *.bmp"},
                                           FilterCase{"None", {}, "*"}, FilterCase{"Star", {".png", "*"}, "*"},
                                           FilterCase{"WithoutDotAndRepeated", {"mq", ".mq", " .zip "}, "*.mq *.zip"},
                                           // Pattern characters and paths would widen the choice: they are left out.
                                           FilterCase{"Patterns", {".p*g", "../x", ".", ".png;.exe"}, "*"},
                                           FilterCase{"PatternsBesideAPlainOne", {".j?g", ".png"}, "*.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileOpenPickerTest, StartsInTheSuggestedFolderWhenItExistsElseAtHome) {
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME both move to the test folder, since Qt looks up the user's folders
    // through them and a real configuration could point Pictures elsewhere.
    qputenv("HOME", DataDir().toUtf8());
    qputenv("XDG_CONFIG_HOME", (DataDir() + "/config").toUtf8());
    FileOpenPicker picker;
    picker.SuggestedStartLocation = PickerLocationId::PicturesLibrary;
    const QString home1 = QDir::homePath();
    // This has to come before mkpath below: while Pictures does not exist, the picker falls back
    // to home.
    EXPECT_EQ(picker.StartFolder(), home1);
    ASSERT_TRUE(QDir(DataDir()).mkpath("Pictures"));
    EXPECT_EQ(picker.StartFolder(), DataDir() + "/Pictures");
    picker.SuggestedStartLocation = PickerLocationId::Unspecified;
    EXPECT_EQ(picker.StartFolder(), home1);
    picker.SuggestedStartLocation = PickerLocationId::ComputerFolder;
    EXPECT_EQ(picker.StartFolder(), QDir::rootPath());
    qputenv("HOME", home);
    // A null value means the variable was not set, so it is removed again instead of being left
    // set but empty.
    if (config.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

// The real dialog, answered as a user would.
class FileOpenPickerDialog : public FileOpenPickerTest {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        mq::testing::WriteFile(DataDir() + "/a.png", "not really a picture");
        mq::testing::WriteFile(DataDir() + "/b.txt", "text");
    }

    // Passes on the picker's own task. The task runs up to its first wait before this returns, so
    // tests can look for the dialog at once. The picker is kept in a member so that a test can
    // destroy it while the task is pending.
    QCoro::Task<std::optional<StorageFile>> Pick() {
        picker = std::make_unique<FileOpenPicker>(window.get());
        picker->ViewMode = PickerViewMode::Thumbnail;
        picker->FileTypeFilter = {".png"};
        return picker->PickSingleFileAsync();
    }

    QFileDialog* Dialog() const { return window->findChild<QFileDialog*>(); }

    // Declared before the picker, so the picker, which was given this window, is destroyed first.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<FileOpenPicker> picker;
};

TEST_F(FileOpenPickerDialog, OpensWindowModalWithTheSettingsAndGivesTheChosenFile) {
    auto task = Pick();
    QFileDialog* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // QFileDialog has only a detail and a list view; the thumbnail setting maps to the list.
    EXPECT_EQ(dialog->viewMode(), QFileDialog::List);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.png"});
    // The picker is not needed once the dialog is open.
    picker.reset();
    dialog->selectFile(DataDir() + "/a.png");
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();

    const std::optional<StorageFile> file = Await(std::move(task));
    ASSERT_TRUE(file.has_value());
    // Canonical paths make the comparison hold when the test folder is reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(file->Path()).canonicalFilePath(), QFileInfo(DataDir() + "/a.png").canonicalFilePath());
    // Deferred deletions wait for an event loop, so they are delivered here by hand before
    // checking that the dialog has gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(FileOpenPickerDialog, CancellingGivesNoFile) {
    auto task = Pick();
    ASSERT_NE(Dialog(), nullptr);
    Dialog()->reject();
    EXPECT_FALSE(Await(std::move(task)).has_value());
}

TEST_F(FileOpenPickerDialog, AWindowClosedUnderTheDialogGivesNoFile) {
    auto task = Pick();
    ASSERT_NE(Dialog(), nullptr);
    // Destroying the window destroys its child dialog while the task still waits; the task must
    // then finish without a file instead of hanging.
    window.reset();
    EXPECT_FALSE(Await(std::move(task)).has_value());
}

} // namespace
} // namespace mq::platform
