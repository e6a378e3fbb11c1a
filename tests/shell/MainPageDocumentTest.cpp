/*
 * Drives the main page's save, new, open and activation commands against real files, with the save
 * question, both pickers and the notices answered from fixture fields. The fixture first writes a
 * three-page document, copies it under a second name and clears the working folder, so a test
 * starts with a new book while known documents lie ready. A test sets the answers, runs a command
 * to its end, then compares the page, the loaded book, the working folder and the document's
 * contents. Fault hooks in the zip code and a held page mutex produce the failing and waiting
 * cases.
 */
#include "book/RecordXml.h"
#include "book/ZipTasks.h"
#include "platform/core/AsyncMutex.h"
#include "platform/storage/ApplicationData.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/FileOpenPicker.h"
#include "platform/ui/FileSavePicker.h"
#include "platform/ui/MessageDialog.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>

namespace mq::testing {
namespace {

using platform::StorageFile;
using platform::StorageFolder;

// The dialog answerer compares against this exact text to tell the save question from a notice. If
// the wording here and in the page differ, the question is filed under notices and gets the first
// command as its answer.
const QString Question = QStringLiteral("Do you want to export your work before continuing?");
// Only the start of a notice is fixed. Tests match this prefix and also require a longer text, so
// that a reason follows it.
const QString OpenFailed = QStringLiteral("Error opening annotation file: ");
const QString SaveFailed = QStringLiteral("The document could not be saved: ");

// The commands that can replace the open book; several suites take this as their parameter to run
// the same checks on all three.
enum class Command { New, Open, Activation };

// The names become part of GoogleTest case names, which must be unique and made of letters, digits
// or underscores. The "?" is reached only by a value outside the enumeration and would not be
// valid there.
const char* CommandName(Command command) {
    switch (command) {
    case Command::New:
        return "New";
    case Command::Open:
        return "Open";
    case Command::Activation:
        return "Activation";
    }
    return "?";
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Command. Without it a failure would show the parameter as raw bytes or a number.
void PrintTo(Command command, std::ostream* os) {
    *os << CommandName(command);
}

// Every file of a folder with its bytes, by relative path.
QMap<QString, QByteArray> Snapshot(const QString& folder) {
    // Keys are relative paths and the map is ordered, so two snapshots compare with a plain ==,
    // whatever order the directory walk delivers.
    QMap<QString, QByteArray> files;
    // Hidden files count too, so a stray temporary file makes two snapshots differ. Folders are
    // not entries themselves: an empty one that appears or goes is not noticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), ReadFile(path));
    }
    return files;
}

QString WorkBookPath() {
    return platform::ApplicationData::LocalFolder().Path() + u'/' + DrawingPersistence::WorkBookFolderName;
}

// An unparsable record turns into a default one, so a test fails on the comparison of its name or
// path and not by reading an empty optional.
DrawingBookData ReadRecord(const QString& folder) {
    const QByteArray xml = ReadFile(folder + u'/' + DrawingPersistence::DrawingBookDataFileName);
    const std::optional<DrawingBookData> record = RecordXml::ReadDrawingBookData(xml);
    return record.value_or(DrawingBookData{});
}

// The book record stored inside a document.
DrawingBookData RecordInDocument(const QString& document) {
    // The counter gives a new folder per call, unpacked-1, then unpacked-2, so files from an
    // earlier document cannot be taken for those of the current one.
    static int unpacked = 0;
    const QString folder = DataDir() + QStringLiteral("/unpacked-%1").arg(++unpacked);
    QDir().mkpath(folder);
    Await(ZipTasks::UnZipFileAsync(StorageFile(document), StorageFolder(folder)));
    return ReadRecord(folder);
}

// Wraps the lock in a task so that Await can run it from a plain test body. The mutex is taken by
// reference and must outlive the task; the caller keeps the returned guard and calls Release to
// let others in.
QCoro::Task<platform::AsyncMutex::Guard> TakeTurn(platform::AsyncMutex& mutex) {
    co_return co_await mutex.Lock();
}

// The main page with the user's answers scripted: the save question, the two
// pickers and every notice are answered by the test and remembered. A
// document of three pages named "Stored name" lies in the documents folder,
// also under the name "Renamed.mq"; the open book is a new one.
class DocumentCommandsTest : public MainPageTest {
protected:
    // Builds the documents through the real persistence code. The name is set and the record saved
    // before the export, so the document carries "Stored name" inside it. Two insertions bring the
    // book to the three pages that later tests count.
    void PrepareWorkingFolder() override {
        QDir().mkpath(Docs());
        Await(LoadedDrawingBook::Initialize());
        Await(LoadedDrawingBook::InsertNewPage(0));
        Await(LoadedDrawingBook::InsertNewPage(1));
        LoadedDrawingBook::Book->SetDrawingBookName(QStringLiteral("Stored name"));
        Await(DrawingPersistence::SaveDrawingBookData(LoadedDrawingBook::Book));
        Await(DrawingPersistence::ExportDrawingBook(StorageFile(StoredDocument())));
        // The copy has a file name that differs from the stored name, which lets a test tell where
        // the page took the book's name from.
        ASSERT_TRUE(QFile::copy(StoredDocument(), RenamedDocument()));
        // Folder and loaded state are both cleared; otherwise the prepared book would still be
        // there when the test expects a new, untitled one.
        Await(DrawingPersistence::CleanWorkbookFolder());
        LoadedDrawingBook::ResetForTesting();
    }

    // The answerers are installed in global hooks and capture this fixture, so whatever is set
    // here must be taken out again in TearDown. They read the answer fields at the moment of
    // asking, so a test may change an answer between two commands.
    void SetUp() override {
        MainPageTest::SetUp();
        platform::MessageDialog::SetAnswererForTesting([this](const platform::MessageDialog& dialog) {
            if (dialog.Content == Question) {
                ++questions;
                questionCommands = dialog.Commands;
                questionTitle = dialog.Title;
                return questionAnswer;
            }
            notices.append(dialog.Content);
            // A notice gets its first command's Id, or counts as dismissed when it has no
            // commands. The explicit optional keeps the return type equal to that of the question
            // branch, as the lambda's deduced type requires.
            return dialog.Commands.isEmpty() ? std::nullopt : std::optional<int>(dialog.Commands.front().Id);
        });
        platform::FileSavePicker::SetAnswererForTesting([this](const platform::FileSavePicker& picker) {
            ++savePickers;
            suggestedName = picker.SuggestedFileName;
            saveChoices = picker.FileTypeChoices;
            saveLocation = picker.SuggestedStartLocation;
            return savePath;
        });
        platform::FileOpenPicker::SetAnswererForTesting([this](const platform::FileOpenPicker& picker) {
            ++openPickers;
            openFilter = picker.FileTypeFilter;
            return openPath;
        });
    }

    // The page is torn down while the answerers are still in place; after that the hooks are
    // emptied, since they point into a fixture about to be destroyed. The zip fault is reset here
    // as well, so a test that sets one need not do it.
    void TearDown() override {
        MainPageTest::TearDown();
        platform::MessageDialog::SetAnswererForTesting(nullptr);
        platform::FileSavePicker::SetAnswererForTesting(nullptr);
        platform::FileOpenPicker::SetAnswererForTesting(nullptr);
        ZipTasks::SetFaultForTesting({});
    }

    static QString Docs() { return DataDir() + QStringLiteral("/Documents"); }
    static QString StoredDocument() { return Docs() + QStringLiteral("/Stored name.mq"); }
    static QString RenamedDocument() { return Docs() + QStringLiteral("/Renamed.mq"); }

    // The path is what the save picker will answer, with or without the extension. The result is
    // that of SaveDrawingBook; Idle runs before the caller looks at the page or the files.
    bool Save(const QString& path) {
        savePath = path;
        const bool saved = Await(page->SaveDrawingBook());
        Idle();
        return saved;
    }

    // Runs a command to completion. The document reaches Open through the picker and Activation as
    // a direct argument, while New ignores it. The answer to the save question has to be set
    // beforehand.
    void Run(Command command, const QString& document) {
        switch (command) {
        case Command::New:
            Await(page->NewDrawingBook());
            break;
        case Command::Open:
            openPath = document;
            Await(page->OpenNewFile());
            break;
        case Command::Activation:
            Await(page->LoadFromFile(StorageFile(document)));
            break;
        }
        Idle();
    }

    // Holds a command Id: 0 is Yes, 1 is No, 2 is Cancel, and an empty value is a dismissed
    // dialog. The default No lets a command go on without saving.
    std::optional<int> questionAnswer = 1;
    int questions = 0;
    QList<platform::UICommand> questionCommands;
    QString questionTitle;
    QStringList notices;

    // Empty means that the user cancels the picker, which is the state at the start of a test.
    std::optional<QString> savePath;
    int savePickers = 0;
    QString suggestedName;
    QList<std::pair<QString, QStringList>> saveChoices;
    // Starts as Unspecified, so finding DocumentsLibrary later proves that the page set it.
    platform::PickerLocationId saveLocation = platform::PickerLocationId::Unspecified;

    std::optional<QString> openPath;
    int openPickers = 0;
    QStringList openFilter;
};

// The chosen path lacks the extension and has a dot in its name. The file must become "My
// notes.v2.mq" and the book "My notes.v2": .mq is appended, and ".v2" is not cut off as if it were
// an extension.
TEST_F(DocumentCommandsTest, SavingNamesTheBookAfterTheFileInTheDocumentAndForTheNextSave) {
    // Atomic because the hook sets it on the write queue while the test reads it on the UI thread.
    std::atomic<bool> busyWhileZipping = false;
    ZipTasks::SetFaultForTesting([&](ZipTasks::Fault fault, const QString&) {
        // Asked on the write queue while the UI thread waits for the zip.
        if (fault == ZipTasks::Fault::ReadFile && page->BusyIndicator->IsBusy())
            busyWhileZipping = true;
        // False means no fault: the hook is used here just to look at the indicator during the
        // zip.
        return false;
    });
    const QString path = Docs() + QStringLiteral("/My notes.v2.mq");

    ASSERT_TRUE(Save(Docs() + QStringLiteral("/My notes.v2")));

    EXPECT_EQ(suggestedName, QStringLiteral("Untitled"));
    EXPECT_EQ(saveLocation, platform::PickerLocationId::DocumentsLibrary);
    ASSERT_EQ(saveChoices.size(), 1);
    EXPECT_EQ(saveChoices[0].first, QStringLiteral("Tavrel Marqueboard File"));
    EXPECT_EQ(saveChoices[0].second, QStringList{QStringLiteral(".mq")});

    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("My notes.v2"));
    EXPECT_EQ(page->BookNameText->text(), QStringLiteral("My notes.v2"));
    EXPECT_EQ(page->DrawingBook->Data->Path, path);
    // Unpacks the written file, since a name changed in memory or in the working folder alone
    // would not show that the document holds it.
    const DrawingBookData stored = RecordInDocument(path);
    EXPECT_EQ(stored.Name, QStringLiteral("My notes.v2"));
    EXPECT_EQ(stored.Path, path);

    EXPECT_TRUE(busyWhileZipping);
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    // The header text can still be read after the indicator has stopped, so it tells which work
    // was announced.
    EXPECT_EQ(page->BusyIndicator->Header(), QStringLiteral("Saving..."));
    EXPECT_TRUE(notices.isEmpty());

    // The book stays open under its new name.
    savePath.reset();
    // Cancelling the second save is enough, because the picker has already received its suggested
    // name by then.
    EXPECT_FALSE(Await(page->SaveDrawingBook()));
    EXPECT_EQ(suggestedName, QStringLiteral("My notes.v2"));
    EXPECT_EQ(page->DrawingBook, LoadedDrawingBook::Book);
}

// Compares all files of the working folder byte for byte, so a record rewritten with a new name or
// path before the picker's answer would be noticed.
TEST_F(DocumentCommandsTest, ACancelledSavePickerChangesNothing) {
    const QMap<QString, QByteArray> before = Snapshot(WorkBookPath());
    savePath.reset();
    EXPECT_FALSE(Await(page->SaveDrawingBook()));
    Idle();
    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Untitled"));
    EXPECT_EQ(page->DrawingBook->Data->Path, QString());
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    EXPECT_EQ(Snapshot(WorkBookPath()), before);
    EXPECT_TRUE(notices.isEmpty());
}

// The strokes are saved without leaving the page first, so the save itself has to take them from
// the surface into the document.
TEST_F(DocumentCommandsTest, InkDrawnJustBeforeSavingIsInTheDocument) {
    Draw(Device::Pen, {300, 300}, {700, 500});
    Draw(Device::Pen, {300, 600}, {900, 650});
    ASSERT_EQ(StrokesOnSurface(), 2);
    const QString path = Docs() + QStringLiteral("/Ink.mq");
    ASSERT_TRUE(Save(path));

    // Drawn after the save: not in the document.
    Draw(Device::Pen, {1000, 300}, {1200, 500});
    ASSERT_EQ(StrokesOnSurface(), 3);

    // The answer No drops the third stroke. Loading the document must then bring the surface from
    // three strokes back to two.
    questionAnswer = 1;
    Run(Command::Activation, path);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Ink"));
    ASSERT_TRUE(page->CurrentPage);
    EXPECT_EQ(page->CurrentPage->InkStrokes().size(), 2);
    EXPECT_EQ(StrokesOnSurface(), 2);
}

// One answer to the save question and its outcome. The name ends up in the test's name after the
// command, as in "Open_CancelAbandons".
struct QuestionCase {
    const char* name;
    Command command;
    std::optional<int> answer;
    // For "Yes": where the save picker answers; none cancels it.
    std::optional<QString> saveAs;
    // Whether the command must replace the open book after this answer.
    bool goesOn;
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << CommandName(c.command) << "_" << c.name;
}

class SaveQuestionTest : public DocumentCommandsTest, public ::testing::WithParamInterface<QuestionCase> {};

// Checks the order of the steps as well as the outcome: question first, then the save picker for
// Yes, then the open picker for Open. An abandoned command must leave the same book and page
// objects in place.
TEST_P(SaveQuestionTest, TheAnswerDecidesWhetherTheCommandGoesOn) {
    const QuestionCase& c = GetParam();
    const DrawingBookPtr before = page->DrawingBook;
    const DrawingPagePtr shown = page->CurrentPage;
    questionAnswer = c.answer;
    if (c.saveAs)
        savePath = Docs() + u'/' + *c.saveAs;

    Run(c.command, RenamedDocument());

    EXPECT_EQ(questions, 1);
    ASSERT_EQ(questionCommands.size(), 3);
    EXPECT_EQ(questionCommands[0], (platform::UICommand{QStringLiteral("Yes"), 0}));
    EXPECT_EQ(questionCommands[1], (platform::UICommand{QStringLiteral("No"), 1}));
    EXPECT_EQ(questionCommands[2], (platform::UICommand{QStringLiteral("Cancel"), 2}));
    EXPECT_TRUE(questionTitle.isEmpty());
    // An empty optional does not equal 0, so a dismissed question falls under "no save picker",
    // like No and Cancel.
    EXPECT_EQ(savePickers, c.answer == 0 ? 1 : 0);

    // Compares identity, not content: a new untitled book would look the same as the untitled one
    // it replaces.
    const bool replaced = page->DrawingBook != before;
    EXPECT_EQ(replaced, c.goesOn);
    EXPECT_EQ(page->DrawingBook, LoadedDrawingBook::Book);
    if (!c.goesOn) {
        EXPECT_EQ(page->CurrentPage, shown);
        // The question comes before the open picker, so an abandoned Open has not asked for a
        // file.
        EXPECT_EQ(openPickers, 0);
        return;
    }
    EXPECT_EQ(openPickers, c.command == Command::Open ? 1 : 0);
    if (c.command == Command::Open) {
        EXPECT_EQ(openFilter, QStringList{QStringLiteral(".mq")});
    }
    EXPECT_EQ(page->CurrentPage, page->DrawingBook->Pages[0]);
    EXPECT_EQ(page->DrawingBook->ActivePageIndex(), 0);
    if (c.command == Command::New) {
        EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Untitled"));
        EXPECT_EQ(page->DrawingBook->Pages.Count(), 1);
    } else {
        EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Stored name"));
        EXPECT_EQ(page->DrawingBook->Pages.Count(), 3);
    }
    // The picker answered without an extension, so "Work" must be on disk as "Work.mq".
    if (c.saveAs) {
        EXPECT_TRUE(QFile::exists(*savePath + QStringLiteral(".mq")));
    }
}

// Six answers for three commands make 18 cases. Yes appears three times, because going on depends
// on the save: a cancelled picker or a failed save abandons the command just like Cancel.
std::vector<QuestionCase> QuestionCases() {
    std::vector<QuestionCase> cases;
    for (Command command : {Command::New, Command::Open, Command::Activation}) {
        cases.push_back({"YesWithACancelledPickerAbandons", command, 0, std::nullopt, false});
        // The folder "missing" is not created, so the path is accepted by the picker but cannot be
        // written.
        cases.push_back({"YesWithAFailedSaveAbandons", command, 0, QStringLiteral("missing/Work"), false});
        cases.push_back({"YesSavesAndGoesOn", command, 0, QStringLiteral("Work"), true});
        cases.push_back({"NoGoesOnWithoutSaving", command, 1, std::nullopt, true});
        cases.push_back({"CancelAbandons", command, 2, std::nullopt, false});
        cases.push_back({"DismissedAbandons", command, std::nullopt, std::nullopt, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveQuestionTest, ::testing::ValuesIn(QuestionCases()),
                         [](const ::testing::TestParamInfo<QuestionCase>& info) {
                             return std::string(CommandName(info.param.command)) + "_" + info.param.name;
                         });

class ReplacingTheBookTest : public DocumentCommandsTest, public ::testing::WithParamInterface<Command> {};

// Undo records belong to pages of the old book. After the swap both counts must be 0, and an undo
// requested anyway must change neither the strokes nor the page shown.
TEST_P(ReplacingTheBookTest, LeavesNoUndoHistoryBehind) {
    Draw(Device::Pen, {300, 300}, {700, 500});
    Idle();
    ASSERT_GT(page->Recorder->UndoCount(), 0);

    Run(GetParam(), RenamedDocument());
    ASSERT_NE(page->DrawingBook, nullptr);
    EXPECT_EQ(page->Recorder->UndoCount(), 0);
    EXPECT_EQ(page->Recorder->RedoCount(), 0);

    const int strokes = StrokesOnSurface();
    Await(page->PerformUndoRedo(Tools::Undo));
    Idle();
    EXPECT_EQ(StrokesOnSurface(), strokes);
    EXPECT_EQ(page->CurrentPage, page->DrawingBook->Pages[0]);
}

// Starting in lasso mode shows the difference: New switches back to inking, while Open and
// Activation leave the mode alone.
TEST_P(ReplacingTheBookTest, OnlyANewBookReturnsToInking) {
    Global::ChangeMajorMode(MajorMode::LassoMode);
    Settle();
    ASSERT_EQ(Global::GetMajorMode(), MajorMode::LassoMode);
    Run(GetParam(), RenamedDocument());
    EXPECT_EQ(Global::GetMajorMode(), GetParam() == Command::New ? MajorMode::InkingMode : MajorMode::LassoMode);
}

INSTANTIATE_TEST_SUITE_P(Commands, ReplacingTheBookTest,
                         ::testing::Values(Command::New, Command::Open, Command::Activation),
                         [](const ::testing::TestParamInfo<Command>& info) { return CommandName(info.param); });

// The file is called Renamed.mq, but the name stored in its record wins on the page, in the name
// field and in the working folder's record.
TEST_F(DocumentCommandsTest, AnOpenedDocumentKeepsTheNameStoredInIt) {
    Run(Command::Activation, RenamedDocument());
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Stored name"));
    EXPECT_EQ(page->BookNameText->text(), QStringLiteral("Stored name"));
    EXPECT_EQ(ReadRecord(WorkBookPath()).Name, QStringLiteral("Stored name"));
}

// The empty file is turned away before the save question, hence zero questions and not merely an
// unchanged book.
TEST_F(DocumentCommandsTest, AnActivationWithoutAFileDoesNothing) {
    const DrawingBookPtr before = page->DrawingBook;
    Await(page->LoadFromFile(StorageFile()));
    Idle();
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(page->DrawingBook, before);
}

// The question was answered No by default, so the picker is reached once; cancelling it there must
// still keep the open book.
TEST_F(DocumentCommandsTest, ACancelledOpenPickerChangesNothing) {
    const DrawingBookPtr before = page->DrawingBook;
    openPath.reset();
    Await(page->OpenNewFile());
    Idle();
    EXPECT_EQ(openPickers, 1);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(page->DrawingBook, before);
}

// Ways in which a document cannot be opened: by content, by name, by absence, or by a sound
// archive around an unreadable record.
enum class Damage { RandomBytes, NotADocumentName, Missing, BookRecordUnreadable };

struct DamageCase {
    const char* name;
    Command command;
    Damage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << CommandName(c.command) << "_" << c.name;
}

class DamagedDocumentTest : public DocumentCommandsTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    // Creates the bad document and returns its path. It works in the documents folder and the data
    // folder, not in the working folder, whose bytes the test compares.
    QString MakeDamaged(Damage damage) {
        switch (damage) {
        case Damage::RandomBytes: {
            // The uninitialized array is safe to read only after the loop below has filled all
            // 4096 bytes.
            QByteArray bytes(4096, Qt::Uninitialized);
            for (char& b : bytes)
                b = char(QRandomGenerator::global()->bounded(256));
            const QString path = Docs() + QStringLiteral("/Damaged.mq");
            WriteFile(path, bytes);
            return path;
        }
        // The content is a good document, so the ending .zip is the one thing left to refuse.
        case Damage::NotADocumentName: {
            const QString path = Docs() + QStringLiteral("/Stored name.zip");
            EXPECT_TRUE(QFile::copy(StoredDocument(), path));
            return path;
        }
        // Nothing is written: the path simply names no file.
        case Damage::Missing:
            return Docs() + QStringLiteral("/Gone.mq");
        case Damage::BookRecordUnreadable: {
            // A whole archive whose book record is not a record.
            const QString folder = DataDir() + QStringLiteral("/foreign");
            WriteFile(folder + u'/' + DrawingPersistence::DrawingBookDataFileName, "<not a record");
            const QString path = Docs() + QStringLiteral("/Foreign.mq");
            Await(ZipTasks::ZipFolder(StorageFolder(folder), StorageFile(path)));
            return path;
        }
        }
        return {};
    }
};

// The stroke gives the open book ink and an undo record to lose. The state is recorded after the
// damaged file is made and before the command runs, so the comparisons cover the command alone.
TEST_P(DamagedDocumentTest, ShowsTheFailureAndKeepsTheOpenBook) {
    const DamageCase& c = GetParam();
    Draw(Device::Pen, {300, 300}, {700, 500});
    Idle();
    const QString document = MakeDamaged(c.damage);
    const DrawingBookPtr book = page->DrawingBook;
    const DrawingPagePtr shown = page->CurrentPage;
    const int strokes = StrokesOnSurface();
    const int undo = page->Recorder->UndoCount();
    const QMap<QString, QByteArray> folder = Snapshot(WorkBookPath());
    // Two empty snapshots would be equal too, so the later comparison needs files to compare.
    ASSERT_FALSE(folder.isEmpty());

    Run(c.command, document);

    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(OpenFailed)) << notices[0].toStdString();
    EXPECT_GT(notices[0].size(), OpenFailed.size());
    EXPECT_EQ(page->DrawingBook, book);
    EXPECT_EQ(LoadedDrawingBook::Book, book);
    EXPECT_EQ(page->CurrentPage, shown);
    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Untitled"));
    EXPECT_EQ(StrokesOnSurface(), strokes);
    EXPECT_EQ(page->Recorder->UndoCount(), undo);
    EXPECT_EQ(Snapshot(WorkBookPath()), folder);
}

INSTANTIATE_TEST_SUITE_P(Documents, DamagedDocumentTest,
                         ::testing::Values(DamageCase{"RandomBytes", Command::Open, Damage::RandomBytes},
                                           DamageCase{"RandomBytes", Command::Activation, Damage::RandomBytes},
                                           DamageCase{"NotADocumentName", Command::Open, Damage::NotADocumentName},
                                           DamageCase{"Missing", Command::Activation, Damage::Missing},
                                           DamageCase{"BookRecordUnreadable", Command::Activation,
                                                      Damage::BookRecordUnreadable}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             return std::string(CommandName(info.param.command)) + "_" + info.param.name;
                         });

// The save can fail at different points: the target's folder is absent, the finished file cannot
// replace the old one, or a source file cannot be read while zipping.
enum class SaveFault { MissingFolder, ReplaceRefused, PageFileUnreadable };

struct SaveFaultCase {
    const char* name;
    SaveFault fault;
};

void PrintTo(const SaveFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedSaveTest : public DocumentCommandsTest, public ::testing::WithParamInterface<SaveFaultCase> {};

// Saves once successfully, draws a stroke so that a second save would have new content, then makes
// that save fail. Name, path, record and old document must all stay as the first save left them,
// and a later save must work.
TEST_P(FailedSaveTest, KeepsThePreviousDocumentAndNameAndShowsTheFailure) {
    const QString kept = Docs() + QStringLiteral("/Kept.mq");
    ASSERT_TRUE(Save(kept));
    const QByteArray previous = ReadFile(kept);
    ASSERT_FALSE(previous.isEmpty());
    Draw(Device::Pen, {300, 300}, {700, 500});
    Idle();

    // Two faults overwrite the document just saved, which puts its old bytes at risk. The missing
    // folder needs another path, and there the name must not become "Other".
    QString target = kept;
    switch (GetParam().fault) {
    case SaveFault::MissingFolder:
        target = Docs() + QStringLiteral("/missing/Other.mq");
        break;
    case SaveFault::ReplaceRefused:
        // Sets errno as a failing system call would and returns true to make the replacing step
        // fail; the other steps run normally.
        ZipTasks::SetFaultForTesting([](ZipTasks::Fault fault, const QString&) {
            if (fault != ZipTasks::Fault::ReplaceDocument)
                return false;
            errno = EACCES;
            return true;
        });
        break;
    case SaveFault::PageFileUnreadable:
        // Fails reading while the archive is being built, which is before the old document would
        // be replaced.
        ZipTasks::SetFaultForTesting([](ZipTasks::Fault fault, const QString&) {
            if (fault != ZipTasks::Fault::ReadFile)
                return false;
            errno = EIO;
            return true;
        });
        break;
    }

    EXPECT_FALSE(Save(target));

    // The list was not cleared after the first save, so a count of one also shows that the first
    // save gave no notice.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(SaveFailed)) << notices[0].toStdString();
    EXPECT_GT(notices[0].size(), SaveFailed.size());
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Kept"));
    EXPECT_EQ(page->BookNameText->text(), QStringLiteral("Kept"));
    EXPECT_EQ(page->DrawingBook->DrawingBookName(), QStringLiteral("Kept"));
    EXPECT_EQ(page->DrawingBook->Data->Path, kept);
    const DrawingBookData record = ReadRecord(WorkBookPath());
    EXPECT_EQ(record.Name, QStringLiteral("Kept"));
    EXPECT_EQ(record.Path, kept);
    EXPECT_EQ(ReadFile(kept), previous);
    // Nothing half-written is left beside the documents.
    EXPECT_EQ(QDir(Docs()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".mq-export-")), QStringList());

    // The next save goes through again.
    ZipTasks::SetFaultForTesting({});
    notices.clear();
    EXPECT_TRUE(Save(kept));
    EXPECT_TRUE(notices.isEmpty());
    // The bytes must differ now, because the stroke drawn after the first save has reached the
    // document.
    EXPECT_NE(ReadFile(kept), previous);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedSaveTest,
                         ::testing::Values(SaveFaultCase{"MissingFolder", SaveFault::MissingFolder},
                                           SaveFaultCase{"ReplaceRefused", SaveFault::ReplaceRefused},
                                           SaveFaultCase{"PageFileUnreadable", SaveFault::PageFileUnreadable}),
                         [](const ::testing::TestParamInfo<SaveFaultCase>& info) { return info.param.name; });

class WaitsForPageOperationsTest : public DocumentCommandsTest, public ::testing::WithParamInterface<Command> {};

// The test holds the page mutex as running page work would, starts the command and checks that it
// queues behind it. Once released, the command must finish and replace the book.
TEST_P(WaitsForPageOperationsTest, TheBookIsNotReplacedWhilePageWorkRuns) {
    const DrawingBookPtr before = page->DrawingBook;
    // Question and picker are prepared by hand, because Run waits for the command to end, which
    // cannot happen while the turn is held.
    questionAnswer = 1;
    openPath = RenamedDocument();
    platform::AsyncMutex::Guard turn = Await(TakeTurn(page->PageOperations));

    // The optional gives the switch a place to put the started task, so that it lives on until it
    // is awaited below.
    std::optional<QCoro::Task<void>> command;
    switch (GetParam()) {
    case Command::New:
        command.emplace(page->NewDrawingBook());
        break;
    case Command::Open:
        command.emplace(page->OpenNewFile());
        break;
    case Command::Activation:
        command.emplace(page->LoadFromFile(StorageFile(RenamedDocument())));
        break;
    }
    // Lets the event loop run for at least 200 ms, 20 times 10, so a command that did not wait
    // would have had time to replace the book.
    for (int turnOfLoop = 0; turnOfLoop < 20; ++turnOfLoop)
        QTest::qWait(10);
    EXPECT_EQ(page->PageOperations.WaiterCount(), 1);
    EXPECT_EQ(page->DrawingBook, before);

    // Must come before the Await: the command waits for this turn, and awaiting it first would not
    // end.
    turn.Release();
    Await(std::move(*command));
    Idle();
    EXPECT_NE(page->DrawingBook, before);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, WaitsForPageOperationsTest,
                         ::testing::Values(Command::New, Command::Open, Command::Activation),
                         [](const ::testing::TestParamInfo<Command>& info) { return CommandName(info.param); });

// The indicator has to appear before the save gets its turn, so the user sees a reaction during
// the wait. The file and the new name must appear only after the turn is released.
TEST_F(DocumentCommandsTest, SavingWaitsForPageWorkAndShowsItsIndicatorMeanwhile) {
    const QString path = Docs() + QStringLiteral("/Waited.mq");
    savePath = path;
    platform::AsyncMutex::Guard turn = Await(TakeTurn(page->PageOperations));
    QCoro::Task<bool> save = page->SaveDrawingBook();
    for (int turnOfLoop = 0; turnOfLoop < 20; ++turnOfLoop)
        QTest::qWait(10);
    EXPECT_EQ(page->PageOperations.WaiterCount(), 1);
    EXPECT_TRUE(page->BusyIndicator->IsBusy());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(page->DrawingBookName(), QStringLiteral("Untitled"));

    turn.Release();
    EXPECT_TRUE(Await(std::move(save)));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
}

} // namespace
} // namespace mq::testing
