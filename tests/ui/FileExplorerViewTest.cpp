/*
 * Drives a FileExplorerView inside a shown main window through its folder picker, name box, file
 * list and context menu, working on real files in a temporary folder. The fixture puts the view
 * inside a KeyCatcher, so a test can see which keys reach the window. It finds the view's widgets
 * by object name, and uses the support helpers to list entries as drawn, click them at their
 * screen positions and read or write files. The tests check which signals fire with which paths,
 * what is on disk afterwards, what error the view shows, which entry is highlighted, and that the
 * list keeps its scroll place and the focus. Where the main window would react to a signal, a test
 * connects that same reaction itself.
 */
#include "FileExplorerView.h"

#include "HttpFileParser.h"
#include "MessageBox.h"

#include "../support/FileBytes.h"
#include "../support/KeyCatcher.h"
#include "../support/ListedEntries.h"
#include "../support/QtPrinters.h"
#include "../support/RenameInterposer.h"
#include "../support/SettleLayouts.h"
#include "../support/ShownText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Quorvel::Core::HttpFileParser;
using Quorvel::UI::FileExplorerView;
using Tesslark::UI::MessageBox;

namespace {

class FileExplorerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh temporary workspace holding an api folder, whose name the view
        // shows in capitals.
        ASSERT_TRUE(_workspace.isValid());
        _folder = _workspace.filePath(u"api"_s);
        ASSERT_TRUE(QDir().mkpath(_folder));

        _window = std::make_unique<QMainWindow>();
        // The view is a child of the KeyCatcher, which the window takes as its central widget, so
        // resetting _window deletes all of them.
        _catcher = new KeyCatcher();
        _view = new FileExplorerView(_catcher);
        auto* layout = new QVBoxLayout(_catcher);
        layout->addWidget(_view);
        _window->setCentralWidget(_catcher);
        _window->resize(250, 500);
        _window->show();
        _window->activateWindow();
        // The key tests need the window active, not just shown.
        ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));

        // The name box exists from the start, hidden, and is found by its object name.
        _input = _view->findChild<QLineEdit*>(u"newFileInput"_s);
        ASSERT_TRUE(_input);
    }

    QString PathOf(const QString& name) const { return _folder + u'/' + name; }

    // The default bytes are a short request line; tests pass other bytes to tell files apart after
    // a move.
    void WriteFile(const QString& name, const QByteArray& bytes = "GET https://a\n")
    {
        WriteBytes(PathOf(name), bytes);
    }

    QPushButton* ViewButton(const QString& name) const
    {
        return _view->findChild<QPushButton*>(name);
    }

    // The picker as the user sees it, or null when none is open.
    static QFileDialog* OpenPicker()
    {
        return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    }

    // Opens the picker and chooses folder in it: the path pasted into its
    // name box, then its accept button clicked.
    void ChooseFolder(const QString& folder)
    {
        // Returns with the picker still open, which is why it can be reached through the active
        // modal widget.
        _view->TriggerOpenFolder();
        QFileDialog* picker = OpenPicker();
        ASSERT_TRUE(picker);
        auto* nameEdit = picker->findChild<QLineEdit*>(u"fileNameEdit"_s);
        ASSERT_TRUE(nameEdit);
        nameEdit->setText(folder);
        auto* buttons = picker->findChild<QDialogButtonBox*>(u"buttonBox"_s);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        // Keeps the event loop running until the picker has gone, up to QTRY_COMPARE's timeout.
        QTRY_COMPARE(OpenPicker(), nullptr);
        // As a window manager does when a dialog closes.
        _window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    }

    QWidget* FileList() const { return _view->findChild<QWidget*>(u"fileList"_s); }

    QStringList ListedNames() const
    {
        QStringList names;
        for (const ListedEntry& entry : ListedEntries(FileList()))
            names.append(entry.Name);
        names.sort();
        return names;
    }

    std::optional<ListedEntry> Entry(const QString& name) const { return FindEntry(FileList(), name); }

    void ClickFile(const QString& name, Qt::MouseButton button = Qt::LeftButton)
    {
        const std::optional<ListedEntry> entry = Entry(name);
        ASSERT_TRUE(entry) << name.toStdString();
        ClickAt(_window.get(), entry->Centre(), button);
    }

    // The colour the list paints behind a file's name, left of it and clear
    // of a focus frame.
    QColor Background(const QString& name) const
    {
        // Lets a rebuilt list be laid out first, as the event loop would.
        QCoreApplication::processEvents();
        const std::optional<ListedEntry> entry = Entry(name);
        if (!entry)
            return QColor();
        return _view->grab().toImage().pixelColor(_view->mapFromGlobal(entry->GlobalRect.topLeft() + QPoint(4, 3)));
    }

    void Commit(const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Selecting everything first makes the typed name replace whatever the box holds, such as
        // Error or a kept draft.
        _input->selectAll();
        QTest::keyClicks(_input, name);
        QTest::keyClick(_input, Qt::Key_Return, modifiers);
    }

    void NewFile(const QString& name)
    {
        QTest::mouseClick(ViewButton(u"newRequestButton"_s), Qt::LeftButton);
        // Each click on the new-request button must give an empty, focused box, even after an
        // error left text in it.
        ASSERT_TRUE(_input->isVisible());
        ASSERT_TRUE(_input->hasFocus());
        ASSERT_EQ(_input->text(), QString());
        Commit(name);
    }

    static MessageBox* OpenBox() { return qobject_cast<MessageBox*>(QApplication::activeModalWidget()); }

    // Marks and lists a file that is chosen or renamed, as the main window does.
    void MarkChosenFilesLikeTheMainWindow()
    {
        // Setting SelectedFilePath and refreshing is what highlights a file; a click alone leaves
        // SelectedFilePath as it was.
        const auto mark = [this](const QString& path) {
            _view->SelectedFilePath = path;
            _view->RefreshFileList();
        };
        QObject::connect(_view, &FileExplorerView::OnFileSelected, _view, mark);
        QObject::connect(_view, &FileExplorerView::OnFileRenamed, _view, mark);
    }

    // The name of the file shown at a point of the screen, or an empty text.
    QString EntryAt(const QPoint& global) const
    {
        for (const ListedEntry& entry : ListedEntries(FileList())) {
            if (entry.GlobalRect.contains(global))
                return entry.Name;
        }
        return QString();
    }

    bool FocusIsInTheList() const
    {
        QWidget* focused = QApplication::focusWidget();
        QWidget* list = ScrollAreaOf(FileList());
        // The scroll area itself or any widget inside it counts, as the focus may sit on its
        // viewport or on a row.
        return focused && (focused == list || list->isAncestorOf(focused));
    }

    QTemporaryDir _workspace;
    QString _folder;
    std::unique_ptr<QMainWindow> _window;
    KeyCatcher* _catcher = nullptr;
    FileExplorerView* _view = nullptr;
    QLineEdit* _input = nullptr;
};

// The exact colours expected behind a highlighted row and a plain one, compared with pixels that
// Background reads.
const QColor Selected(0xFF, 0x45, 0x00);
const QColor Surface(0x1E, 0x1E, 0x1E);

} // namespace

TEST_F(FileExplorerViewTest, CancellingThePickerChangesNothing)
{
    QSignalSpy selected(_view, &FileExplorerView::OnFolderSelected);
    // Before a folder is chosen, the empty state shows in place of the main view.
    EXPECT_TRUE(_view->findChild<QWidget*>(u"emptyState"_s)->isVisible());
    EXPECT_FALSE(_view->findChild<QWidget*>(u"mainView"_s)->isVisible());

    QTest::mouseClick(ViewButton(u"openFolderButton"_s), Qt::LeftButton);
    QFileDialog* picker = OpenPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), u"Select Workspace Folder"_s);
    EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(picker->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);

    auto* buttons = picker->findChild<QDialogButtonBox*>(u"buttonBox"_s);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QTRY_COMPARE(OpenPicker(), nullptr);
    // Cancel emits nothing and leaves the empty state in place.
    EXPECT_EQ(selected.count(), 0);
    EXPECT_TRUE(_view->findChild<QWidget*>(u"emptyState"_s)->isVisible());
    EXPECT_FALSE(_view->findChild<QWidget*>(u"mainView"_s)->isVisible());
}

TEST_F(FileExplorerViewTest, ChoosingAFolderShowsItsNameAndItsRequestFiles)
{
    // Only files whose names end in lowercase .http are expected: the hidden one counts, but
    // UPPER.HTTP, the .bak, a folder named folder.http and a file inside sub do not.
    WriteFile(u"login.http"_s);
    WriteFile(u".hidden.http"_s);
    WriteFile(u"UPPER.HTTP"_s);
    WriteFile(u"notes.txt"_s);
    WriteFile(u"login.http.bak"_s);
    ASSERT_TRUE(QDir(_folder).mkpath(u"sub"_s));
    ASSERT_TRUE(QDir(_folder).mkpath(u"folder.http"_s));
    WriteFile(u"sub/deep.http"_s);
    // A selection outside the folder shows that choosing a folder leaves SelectedFilePath alone.
    _view->SelectedFilePath = u"/elsewhere/x.http"_s;

    QSignalSpy selected(_view, &FileExplorerView::OnFolderSelected);
    QSignalSpy closed(_view, &FileExplorerView::OnFolderClosed);
    ChooseFolder(_folder);

    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().first().toString(), _folder);
    EXPECT_EQ(_view->findChild<QLabel*>(u"folderNameText"_s)->text(), u"API"_s);
    EXPECT_FALSE(_view->findChild<QWidget*>(u"emptyState"_s)->isVisible());
    EXPECT_TRUE(_view->findChild<QWidget*>(u"mainView"_s)->isVisible());
    EXPECT_EQ(ListedNames(), QStringList({u".hidden.http"_s, u"login.http"_s}));
    EXPECT_EQ(_view->SelectedFilePath, u"/elsewhere/x.http"_s);

    // Another folder replaces this one without closing it first.
    const QString other = _workspace.filePath(u"wörk"_s);
    ASSERT_TRUE(QDir().mkpath(other));
    ChooseFolder(other);
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(_view->findChild<QLabel*>(u"folderNameText"_s)->text(), u"WÖRK"_s);
    EXPECT_TRUE(ListedNames().isEmpty());
}

// typed goes into the name box, created is the path the file should get relative to the folder,
// and listed says whether it should appear in the list, which shows the top folder only.
struct CreateCase {
    QString typed;
    QString created;
    bool listed;
};

TEST_F(FileExplorerViewTest, CreatesANewRequestFileFromTheTypedName)
{
    ASSERT_TRUE(QDir(_folder).mkpath(u"sub"_s));
    ChooseFolder(_folder);
    // Surrounding spaces are trimmed, and .http is added unless the name already ends in it in
    // lowercase, so Login.HTTP becomes Login.HTTP.http while ".http" stays as it is. A name with a
    // slash goes into the existing subfolder, so it is not listed.
    const CreateCase cases[] = {
        {u"login"_s, u"login.http"_s, true},
        {u"  signup.http "_s, u"signup.http"_s, true},
        {u"Login.HTTP"_s, u"Login.HTTP.http"_s, true},
        {u".http"_s, u".http"_s, true},
        {u"sub/nested"_s, u"sub/nested.http"_s, false},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString target = PathOf(c.created);
        QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
        QSignalSpy renamed(_view, &FileExplorerView::OnFileRenamed);
        // The main window loads the file while the name box is still up.
        bool boxShownDuringEvent = false;
        bool listedDuringEvent = true;
        // Looks at the view from inside the signal: the new file must not be listed yet.
        QMetaObject::Connection probe = QObject::connect(_view, &FileExplorerView::OnFileSelected, _view, [&] {
            boxShownDuringEvent = _input->isVisible();
            const QString name = QFileInfo(target).fileName();
            listedDuringEvent = false;
            for (const ListedEntry& entry : ListedEntries(FileList(), false))
                listedDuringEvent = listedDuringEvent || entry.Name == name;
        });

        NewFile(c.typed);
        QObject::disconnect(probe);

        ASSERT_EQ(fileSelected.count(), 1);
        EXPECT_EQ(fileSelected.first().first().toString(), target);
        EXPECT_EQ(renamed.count(), 0);
        // The new file holds, as UTF-8, the template HttpFileParser makes for its name.
        EXPECT_EQ(ReadBytes(target), HttpFileParser::NewFileTemplate(c.created).toUtf8());
        EXPECT_TRUE(boxShownDuringEvent);
        EXPECT_FALSE(listedDuringEvent);
        EXPECT_FALSE(_input->isVisible());
        EXPECT_EQ(Entry(QFileInfo(target).fileName()).has_value(), c.listed);
    }
}

TEST_F(FileExplorerViewTest, NamesShowAsTheyAreAndALongOneIsCutAtTheColumnsEdge)
{
    // A lone & and a doubled && must both be listed exactly as written.
    const QString ampersand = u"R&D notes.http"_s;
    const QString doubled = u"a&&b.http"_s;
    const QString longName = u"a-request-file-whose-name-is-far-wider-than-the-column.http"_s;
    for (const QString& name : {ampersand, doubled, longName})
        WriteFile(name);
    ChooseFolder(_folder);
    EXPECT_EQ(ListedNames(), QStringList({ampersand, doubled, longName}));

    // An ampersand marks no keyboard mnemonic: Alt+D does not open the file.
    QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
    // The focus goes into the list first, so Alt+D is pressed where a mnemonic on an entry would
    // act.
    FocusTargetAt(_window.get(), Entry(longName)->Centre())->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    // Gives any queued activation time to arrive before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(fileSelected.count(), 0);

    // The list never scrolls sideways: the long name ends at the column's edge.
    QAbstractScrollArea* scroll = ScrollAreaOf(FileList());
    SettleLayouts();
    const ListedEntry entry = *Entry(longName);
    // There is no horizontal scroll range, the entry's right edge lies inside the viewport, and
    // the full name is wider than the entry, so the name is cut.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(scroll->viewport()->mapFromGlobal(entry.GlobalRect.topRight()).x(), scroll->viewport()->width());
    EXPECT_GT(FileList()->fontMetrics().horizontalAdvance(longName), entry.GlobalRect.width());
}

TEST_F(FileExplorerViewTest, AHiddenNameBoxTakesNoRoom)
{
    WriteFile(u"a.http"_s);
    ChooseFolder(_folder);
    QAbstractScrollArea* scroll = ScrollAreaOf(FileList());
    QPushButton* newRequest = ViewButton(u"newRequestButton"_s);
    auto bottomOf = [&](QWidget* widget) { return widget->mapTo(_view, QPoint(0, widget->height())).y(); };
    auto listTop = [&] { return scroll->mapTo(_view, QPoint()).y(); };

    SettleLayouts();
    // The list sits 10 pixels below the new-request button while the box is hidden, and 10 pixels
    // below the box while it shows.
    EXPECT_EQ(listTop(), bottomOf(newRequest) + 10);
    QTest::mouseClick(newRequest, Qt::LeftButton);
    SettleLayouts();
    EXPECT_EQ(listTop(), bottomOf(_input) + 10);
    QTest::keyClick(_input, Qt::Key_Escape);
    SettleLayouts();
    EXPECT_EQ(listTop(), bottomOf(newRequest) + 10);
}

TEST_F(FileExplorerViewTest, ABlankNameOnlyHidesTheBox)
{
    ChooseFolder(_folder);
    QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
    // Spaces only: nothing is left after trimming, so no file is made and no signal is raised.
    NewFile(u"   "_s);
    EXPECT_FALSE(_input->isVisible());
    EXPECT_EQ(fileSelected.count(), 0);
    EXPECT_TRUE(QDir(_folder).isEmpty());
}

TEST_F(FileExplorerViewTest, ANameThatCannotBeWrittenShowsError)
{
    ChooseFolder(_folder);
    const QString outside = _workspace.filePath(u"outside"_s);
    ASSERT_TRUE(QDir().mkpath(outside));
    // A missing subfolder, names that climb out of the folder with .., an absolute path elsewhere,
    // and the root itself must each fail.
    const QString names[] = {
        u"missing/x"_s,
        u"../outside/x"_s,
        u"sub/../../outside/y"_s,
        outside + u"/z"_s,
        u"/"_s,
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
        NewFile(name);
        EXPECT_TRUE(_input->isVisible());
        // These errors go into the box itself as the text Error, with no message box, and the box
        // stays open.
        EXPECT_EQ(_input->text(), u"Error"_s);
        EXPECT_EQ(fileSelected.count(), 0);
        EXPECT_EQ(OpenBox(), nullptr);
    }
    // Nothing has been written inside the folder or outside it.
    EXPECT_TRUE(QDir(_folder).isEmpty());
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(FileExplorerViewTest, ANameClashShowsTheBoxAndWritesNothing)
{
    WriteFile(u"login.http"_s, "keep me");
    WriteFile(u"other.http"_s, "other");
    ChooseFolder(_folder);
    const QString clashText =
        u"The file 'login.http' already exists and cannot be created. Please choose another filename."_s;

    struct Mode {
        const char* name;
        std::function<void()> start;
    };
    // The same clashing name is tried from both ways of opening the box: creating a file, and
    // renaming other.http.
    const Mode modes[] = {
        {"create", [&] { QTest::mouseClick(ViewButton(u"newRequestButton"_s), Qt::LeftButton); }},
        {"rename", [&] { _view->StartRename(PathOf(u"other.http"_s)); }},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
        QSignalSpy renamed(_view, &FileExplorerView::OnFileRenamed);
        mode.start();
        Commit(u"login"_s);

        MessageBox* box = OpenBox();
        ASSERT_TRUE(box);
        // The message box belongs to the main window.
        EXPECT_EQ(box->parentWidget(), _window.get());
        EXPECT_EQ(box->findChild<QLabel*>(u"messageBoxTitle"_s)->text(), u"Error"_s);
        EXPECT_EQ(box->findChild<QLabel*>(u"messageBoxText"_s)->text(), clashText);
        QTest::mouseClick(box->findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
        QTRY_COMPARE(OpenBox(), nullptr);

        // Neither file changes, no signal fires, and the box stays open with the typed name, ready
        // for another try.
        EXPECT_EQ(ReadBytes(PathOf(u"login.http"_s)), "keep me");
        EXPECT_EQ(ReadBytes(PathOf(u"other.http"_s)), "other");
        EXPECT_EQ(fileSelected.count(), 0);
        EXPECT_EQ(renamed.count(), 0);
        EXPECT_TRUE(_input->isVisible());
        EXPECT_EQ(_input->text(), u"login"_s);
    }

    // Rename mode survived the clash: the next name moves other.http.
    QSignalSpy renamed(_view, &FileExplorerView::OnFileRenamed);
    Commit(u"third"_s);
    EXPECT_EQ(renamed.count(), 1);
    EXPECT_EQ(ReadBytes(PathOf(u"third.http"_s)), "other");
}

TEST_F(FileExplorerViewTest, AFileThatAppearsAtTheTargetJustBeforeTheMoveIsANameClash)
{
    WriteFile(u"a.http"_s, "A");
    ChooseFolder(_folder);
    QSignalSpy renamed(_view, &FileExplorerView::OnFileRenamed);
    // The second way is the one taken where the file system has no rename
    // that refuses to replace.
    for (const bool noReplaceRename : {true, false}) {
        SCOPED_TRACE(noReplaceRename ? "no-replace rename" : "link, then unlink");
        // Both rounds must end the same way: whatever PlantAtNextTarget puts at b.http survives,
        // a.http keeps its bytes, and the clash message names b.http.
        RenameInterposer::SetUnsupported(!noReplaceRename);
        _view->StartRename(PathOf(u"a.http"_s));
        RenameInterposer::PlantAtNextTarget("appeared");
        Commit(u"b"_s);
        // Reset straight away, so that renames later in the test are not refused.
        RenameInterposer::SetUnsupported(false);

        MessageBox* box = OpenBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->findChild<QLabel*>(u"messageBoxText"_s)->text(),
                  u"The file 'b.http' already exists and cannot be created. Please choose another filename."_s);
        QTest::mouseClick(box->findChild<QPushButton*>(u"okButton"_s), Qt::LeftButton);
        QTRY_COMPARE(OpenBox(), nullptr);
        EXPECT_EQ(ReadBytes(PathOf(u"b.http"_s)), "appeared");
        EXPECT_EQ(ReadBytes(PathOf(u"a.http"_s)), "A");
        EXPECT_EQ(renamed.count(), 0);
        EXPECT_EQ(_input->text(), u"b"_s);
        // Removing the planted file lets the second round start with b.http free.
        ASSERT_TRUE(QFile::remove(PathOf(u"b.http"_s)));
    }
}

TEST_F(FileExplorerViewTest, RenameMovesTheFileAndEndsRenameMode)
{
    WriteFile(u"a.http"_s, "A");
    ChooseFolder(_folder);
    QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
    QSignalSpy renamed(_view, &FileExplorerView::OnFileRenamed);

    _view->StartRename(PathOf(u"a.http"_s));
    EXPECT_TRUE(_input->isVisible());
    EXPECT_TRUE(_input->hasFocus());
    // Rename selects the whole current name, a.http, in the box.
    EXPECT_EQ(_input->selectedText(), u"a.http"_s);
    Commit(u"b"_s);

    // A rename raises OnFileRenamed with the new path, not OnFileSelected, and the bytes move with
    // the file.
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.first().first().toString(), PathOf(u"b.http"_s));
    EXPECT_EQ(fileSelected.count(), 0);
    EXPECT_FALSE(QFile::exists(PathOf(u"a.http"_s)));
    EXPECT_EQ(ReadBytes(PathOf(u"b.http"_s)), "A");
    EXPECT_FALSE(_input->isVisible());
    EXPECT_EQ(ListedNames(), QStringList({u"b.http"_s}));

    // Rename mode is over: the next name makes a new file.
    NewFile(u"c"_s);
    EXPECT_EQ(fileSelected.count(), 1);
    EXPECT_EQ(renamed.count(), 1);
    EXPECT_EQ(ListedNames(), QStringList({u"b.http"_s, u"c.http"_s}));
}

TEST_F(FileExplorerViewTest, RenamingToTheSameNameOnlyEndsRenameMode)
{
    WriteFile(u"a.http"_s, "A");
    ChooseFolder(_folder);
    QSignalSpy renamed(_view, &FileExplorerView::OnFileRenamed);

    _view->StartRename(PathOf(u"a.http"_s));
    // Enter on the unchanged name ends rename mode with no move, no signal and no message box.
    QTest::keyClick(_input, Qt::Key_Return);
    EXPECT_FALSE(_input->isVisible());
    EXPECT_EQ(renamed.count(), 0);
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(ReadBytes(PathOf(u"a.http"_s)), "A");

    // The next name makes a new file, which shows that rename mode really ended.
    NewFile(u"n"_s);
    EXPECT_EQ(renamed.count(), 0);
    EXPECT_EQ(ListedNames(), QStringList({u"a.http"_s, u"n.http"_s}));
}

TEST_F(FileExplorerViewTest, AnAbandonedRenameEndsAndTheNextNameMakesANewFile)
{
    struct Case {
        const char* name;
        std::function<void()> abandon;
        bool sourceGone;
    };
    // Three ways to leave a rename unfinished: Escape; Escape followed by deleting the file; and
    // asking for a new file while the rename box is open, which NewFile does by clicking the
    // new-request button over it.
    const Case cases[] = {
        {"Escape", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, false},
        {"Escape, then the file deleted",
         [&] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
             ASSERT_TRUE(QFile::remove(PathOf(u"a.http"_s)));
         },
         true},
        {"a new file asked for while renaming", [] {}, false},
    };
    ChooseFolder(_folder);
    // Counts the cases, so each one makes a file with a name of its own.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // a.http is written anew each round, which brings it back after the case that deletes it.
        WriteFile(u"a.http"_s, "A");
        QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
        QSignalSpy renamed(_view, &FileExplorerView::OnFileRenamed);
        _view->StartRename(PathOf(u"a.http"_s));
        c.abandon();

        const QString name = u"new-"_s + QString::number(++made);
        NewFile(name);
        EXPECT_FALSE(_input->isVisible());
        EXPECT_EQ(renamed.count(), 0);
        ASSERT_EQ(fileSelected.count(), 1);
        EXPECT_EQ(fileSelected.first().first().toString(), PathOf(name + u".http"_s));
        EXPECT_EQ(ReadBytes(PathOf(name + u".http"_s)), HttpFileParser::NewFileTemplate(name + u".http"_s).toUtf8());
        EXPECT_EQ(QFile::exists(PathOf(u"a.http"_s)), !c.sourceGone);
        if (!c.sourceGone) {
            EXPECT_EQ(ReadBytes(PathOf(u"a.http"_s)), "A");
        }
    }
}

TEST_F(FileExplorerViewTest, ARenameWhoseFileIsGoneShowsErrorUntilItIsAbandoned)
{
    WriteFile(u"a.http"_s);
    ChooseFolder(_folder);
    QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
    QSignalSpy renamed(_view, &FileExplorerView::OnFileRenamed);

    _view->StartRename(PathOf(u"a.http"_s));
    // The file goes away after rename mode starts, so every name committed after that fails with
    // the Error text and no file is made.
    ASSERT_TRUE(QFile::remove(PathOf(u"a.http"_s)));
    for (const QString& name : {u"x"_s, u"y"_s}) {
        Commit(name);
        EXPECT_TRUE(_input->isVisible());
        EXPECT_EQ(_input->text(), u"Error"_s);
    }
    EXPECT_TRUE(QDir(_folder).isEmpty());
    EXPECT_EQ(renamed.count(), 0);

    // Only Escape ends this rename; after it, x makes a new file.
    QTest::keyClick(_input, Qt::Key_Escape);
    NewFile(u"x"_s);
    EXPECT_EQ(fileSelected.count(), 1);
    EXPECT_EQ(ListedNames(), QStringList({u"x.http"_s}));
}

TEST_F(FileExplorerViewTest, EnterAndEscapeNeverReachTheWindowWhateverTheModifiers)
{
    ChooseFolder(_folder);
    // A window shortcut on Ctrl+Return would fire if an Enter got past the name box.
    QShortcut sendShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Return), _window.get());
    QSignalSpy shortcutFired(&sendShortcut, &QShortcut::activated);
    QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);

    // Each single modifier and one pair, tried on both Enter and Escape.
    const Qt::KeyboardModifiers modifiers[] = {
        Qt::ControlModifier, Qt::ShiftModifier, Qt::MetaModifier, Qt::AltModifier,
        Qt::ControlModifier | Qt::ShiftModifier,
    };
    int created = 0;
    for (Qt::KeyboardModifiers modifier : modifiers) {
        SCOPED_TRACE(int(modifier));
        const QString name = u"f"_s + QString::number(++created);
        QTest::mouseClick(ViewButton(u"newRequestButton"_s), Qt::LeftButton);
        Commit(name, modifier);
        EXPECT_EQ(fileSelected.count(), created);
        EXPECT_TRUE(QFile::exists(PathOf(name + u".http"_s)));

        QTest::mouseClick(ViewButton(u"newRequestButton"_s), Qt::LeftButton);
        QTest::keyClicks(_input, u"kept"_s);
        // Escape hides the box but keeps what was typed.
        QTest::keyClick(_input, Qt::Key_Escape, modifier);
        EXPECT_FALSE(_input->isVisible());
        EXPECT_EQ(_input->text(), u"kept"_s);
    }
    QTest::mouseClick(ViewButton(u"newRequestButton"_s), Qt::LeftButton);
    // Keypad Enter acts as Enter: on an empty box it only hides it.
    QTest::keyClick(_input, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(_input->isVisible());

    EXPECT_EQ(shortcutFired.count(), 0);
    // None of these keys reached the KeyCatcher around the view.
    EXPECT_TRUE(_catcher->Keys.isEmpty());

    // Other keys go on to the window as before.
    QTest::mouseClick(ViewButton(u"newRequestButton"_s), Qt::LeftButton);
    QTest::keyClick(_input, Qt::Key_F2, Qt::ShiftModifier);
    // Shift+F2 is not taken by the box; it reaches the catcher unchanged while the box stays open.
    EXPECT_EQ(_catcher->Keys, QList<QKeyCombination>({Qt::ShiftModifier | Qt::Key_F2}));
    EXPECT_TRUE(_input->isVisible());
}

TEST_F(FileExplorerViewTest, MovingTheFocusAwayHidesTheNameBox)
{
    ChooseFolder(_folder);
    QTest::mouseClick(ViewButton(u"newRequestButton"_s), Qt::LeftButton);
    QTest::keyClicks(_input, u"draft"_s);
    // Tab moves the focus out, which hides the box but keeps its draft.
    QTest::keyClick(_input, Qt::Key_Tab);
    EXPECT_FALSE(_input->hasFocus());
    EXPECT_FALSE(_input->isVisible());
    EXPECT_EQ(_input->text(), u"draft"_s);
}

TEST_F(FileExplorerViewTest, OnlyTheExactSelectedPathIsHighlighted)
{
    WriteFile(u"a.http"_s);
    WriteFile(u"b.http"_s);
    ChooseFolder(_folder);
    EXPECT_EQ(Background(u"a.http"_s), Surface);

    // These paths name the same file in other ways, by case or with // or /./, and must not match:
    // only the exact string gets the highlight.
    const QString near[] = {
        PathOf(u"A.http"_s),
        _folder + u"//a.http"_s,
        _folder + u"/./a.http"_s,
    };
    for (const QString& path : near) {
        SCOPED_TRACE(path.toStdString());
        _view->SelectedFilePath = path;
        _view->RefreshFileList();
        EXPECT_EQ(Background(u"a.http"_s), Surface);
    }

    _view->SelectedFilePath = PathOf(u"a.http"_s);
    _view->RefreshFileList();
    EXPECT_EQ(Background(u"a.http"_s), Selected);
    EXPECT_EQ(Background(u"b.http"_s), Surface);
}

TEST_F(FileExplorerViewTest, ClickingAFileOnlyRaisesOnFileSelected)
{
    WriteFile(u"a.http"_s);
    WriteFile(u"b.http"_s);
    ChooseFolder(_folder);
    _view->SelectedFilePath = PathOf(u"a.http"_s);
    _view->RefreshFileList();

    QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
    ClickFile(u"b.http"_s);
    ASSERT_EQ(fileSelected.count(), 1);
    EXPECT_EQ(fileSelected.first().first().toString(), PathOf(u"b.http"_s));
    // Clicking leaves SelectedFilePath and the highlight alone, so marking the file is up to the
    // listener.
    EXPECT_EQ(_view->SelectedFilePath, PathOf(u"a.http"_s));
    EXPECT_EQ(Background(u"b.http"_s), Surface);

    // The main window marks the file and rebuilds the list from inside the click.
    QObject::connect(_view, &FileExplorerView::OnFileSelected, _view, [this](const QString& path) {
        _view->SelectedFilePath = path;
        _view->RefreshFileList();
    });
    ClickFile(u"b.http"_s);
    EXPECT_EQ(Background(u"b.http"_s), Selected);
    EXPECT_EQ(Background(u"a.http"_s), Surface);
    // Both entries are still listed after the rebuild done inside the click.
    EXPECT_EQ(ListedNames().size(), 2);
}

TEST_F(FileExplorerViewTest, TheContextMenuRenamesOrAsksToDelete)
{
    WriteFile(u"a.http"_s);
    ChooseFolder(_folder);
    QSignalSpy deleted(_view, &FileExplorerView::OnFileDeleted);
    QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);

    auto openMenu = [this]() -> QMenu* {
        RightClickMenuAt(_window.get(), Entry(u"a.http"_s)->Centre());
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };

    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), u"Rename"_s);
    EXPECT_EQ(menu->actions()[1]->text(), u"Delete"_s);

    // "Delete" is drawn in red, "Rename" is not.
    const QImage drawn = menu->grab().toImage();
    // A row counts as red if any pixel in it has red above 200 and both green and blue below 80.
    auto hasRed = [&drawn](QRect row) {
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
    };
    EXPECT_FALSE(hasRed(menu->actionGeometry(menu->actions()[0])));
    EXPECT_TRUE(hasRed(menu->actionGeometry(menu->actions()[1])));

    // Delete only reports the request: OnFileDeleted carries the path, but the file stays on disk,
    // so removing it is the listener's job.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
    QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.first().first().toString(), PathOf(u"a.http"_s));
    EXPECT_TRUE(QFile::exists(PathOf(u"a.http"_s)));
    EXPECT_EQ(fileSelected.count(), 0);
    EXPECT_FALSE(_input->isVisible());

    menu = openMenu();
    ASSERT_TRUE(menu);
    // Rename opens the name box with the current name selected; committing it renames the file and
    // raises no second delete.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
    QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(_input->isVisible());
    EXPECT_EQ(_input->selectedText(), u"a.http"_s);
    QSignalSpy renamed(_view, &FileExplorerView::OnFileRenamed);
    Commit(u"b"_s);
    EXPECT_EQ(renamed.count(), 1);
    EXPECT_EQ(deleted.count(), 1);
}

TEST_F(FileExplorerViewTest, TheCloseButtonForgetsTheFolderAndTheSelection)
{
    WriteFile(u"a.http"_s);
    ChooseFolder(_folder);
    _view->SelectedFilePath = PathOf(u"a.http"_s);
    QSignalSpy closed(_view, &FileExplorerView::OnFolderClosed);
    bool idleShownDuringEvent = false;
    // From inside OnFolderClosed, the empty state must already show and the selection must already
    // be cleared.
    QObject::connect(_view, &FileExplorerView::OnFolderClosed, _view, [&] {
        idleShownDuringEvent = _view->findChild<QWidget*>(u"emptyState"_s)->isVisible()
            && !_view->SelectedFilePath;
    });

    QTest::mouseClick(ViewButton(u"closeFolderButton"_s), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(idleShownDuringEvent);
    EXPECT_FALSE(_view->findChild<QWidget*>(u"mainView"_s)->isVisible());
    EXPECT_EQ(_view->SelectedFilePath, std::nullopt);

    // With no folder the list stays empty and nothing can be created.
    _view->RefreshFileList();
    EXPECT_TRUE(ListedNames().isEmpty());
}

TEST_F(FileExplorerViewTest, ANewFileAskedForBeforeAFolderIsOpenShowsOnceOneIs)
{
    // Asked for before any folder is open, the box is shown within the hidden main view, so it
    // appears as soon as a folder makes that view visible.
    _view->TriggerNewFile();
    EXPECT_FALSE(_input->isVisible());
    EXPECT_TRUE(_input->isVisibleTo(_view->findChild<QWidget*>(u"mainView"_s)));
    ChooseFolder(_folder);
    EXPECT_TRUE(_input->isVisible());
    EXPECT_EQ(_input->text(), QString());
}

TEST_F(FileExplorerViewTest, FailuresAfterTheFileIsWrittenShowErrorAndKeepTheFile)
{
    ChooseFolder(_folder);
    // A listener that throws stands for a load that fails after the file exists; the view shows
    // the Error text and keeps the file.
    QObject::connect(_view, &FileExplorerView::OnFileSelected, _view, [](const QString&) {
        throw std::runtime_error("cannot load");
    });
    NewFile(u"a"_s);
    EXPECT_EQ(_input->text(), u"Error"_s);
    EXPECT_TRUE(_input->isVisible());
    EXPECT_TRUE(QFile::exists(PathOf(u"a.http"_s)));
}

TEST_F(FileExplorerViewTest, AVanishedFolderCannotBeListed)
{
    WriteFile(u"a.http"_s);
    ChooseFolder(_folder);
    ASSERT_TRUE(QDir(_folder).removeRecursively());
    // Listing a folder that is gone throws std::runtime_error and leaves the list empty, and
    // creating a file there then fails with the Error text.
    EXPECT_THROW(_view->RefreshFileList(), std::runtime_error);
    EXPECT_TRUE(ListedNames().isEmpty());

    NewFile(u"b"_s);
    EXPECT_EQ(_input->text(), u"Error"_s);
}

TEST_F(FileExplorerViewTest, AWindowClosedWithThePickerOpenEndsQuietly)
{
    _view->TriggerOpenFolder();
    ASSERT_TRUE(OpenPicker());
    QSignalSpy selected(_view, &FileExplorerView::OnFolderSelected);
    // Deleting the window while the picker is open must close the picker without emitting
    // OnFolderSelected.
    _window.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenPicker(), nullptr);
    EXPECT_EQ(selected.count(), 0);
}

TEST_F(FileExplorerViewTest, TheListKeepsItsPlaceAcrossClicksRefreshesAndChanges)
{
    for (int i = 0; i < 300; ++i)
        WriteFile(u"file-%1.http"_s.arg(i));
    ChooseFolder(_folder);
    MarkChosenFilesLikeTheMainWindow();
    QAbstractScrollArea* scroll = ScrollAreaOf(FileList());
    SettleLayouts();
    // Rows cut by both edges, the way a wheel leaves them.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2 + 7);
    SettleLayouts();
    QWidget* viewport = scroll->viewport();
    // Fixed screen points 60 pixels in: the middle, just below the top edge and just above the
    // bottom edge.
    const QPoint middle = viewport->mapToGlobal(QPoint(60, viewport->height() / 2));
    const QPoint top = viewport->mapToGlobal(QPoint(60, 3));
    const QPoint bottom = viewport->mapToGlobal(QPoint(60, viewport->height() - 2));
    const QString clicked = EntryAt(middle);
    const QString first = EntryAt(top);
    ASSERT_FALSE(clicked.isEmpty());
    ASSERT_FALSE(first.isEmpty());
    const QRect viewed(viewport->mapToGlobal(QPoint()), viewport->size());
    // The entry under the bottom point must stick out of the viewport, so clicking it would need a
    // scroll to show it whole, and the list must not make one.
    ASSERT_FALSE(viewed.contains(FindEntry(FileList(), EntryAt(bottom))->GlobalRect)) << "no file is cut at the bottom";
    // Files above the part in view, which the changes below take away or rename.
    QStringList above;
    for (const ListedEntry& entry : ListedEntries(FileList())) {
        if (entry.Name == first)
            break;
        above.append(entry.Name);
    }
    // Three of these are used up below, by the delete outside the view, the rename and the delete.
    ASSERT_GE(above.size(), 3);

    struct Step {
        const char* name;
        std::function<void()> act;
        bool keepsTheClickedEntry;
    };
    // The steps run in order on the same list, and each must keep the same entry at the top; only
    // the first three must also keep the clicked entry under the middle point, highlighted.
    const Step steps[] = {
        {"a click", [&] { ClickAt(_window.get(), middle); }, true},
        {"a refresh", [&] { _view->RefreshFileList(); }, true},
        {"a click on the selected file", [&] { ClickAt(_window.get(), middle); }, true},
        {"a click on a file cut by the bottom edge", [&] { ClickAt(_window.get(), bottom); }, false},
        {"a key that moves within the part in view", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); },
         false},
        {"files added and taken away outside",
         [&] {
             WriteFile(u"outside-1.http"_s);
             WriteFile(u"outside-2.http"_s);
             // Taking away a file above the part in view would move every row up by one unless the
             // list holds its place.
             ASSERT_TRUE(QFile::remove(PathOf(above.takeFirst())));
             _view->RefreshFileList();
         },
         false},
        {"a rename",
         [&] {
             _view->StartRename(PathOf(above.takeFirst()));
             Commit(u"renamed"_s);
         },
         false},
        {"a new file", [&] { NewFile(u"brand-new"_s); }, false},
        {"a delete",
         [&] {
             ASSERT_TRUE(QFile::remove(PathOf(above.takeFirst())));
             _view->RefreshFileList();
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        SettleLayouts();
        EXPECT_EQ(EntryAt(top), first) << "the list scrolled";
        if (step.keepsTheClickedEntry) {
            EXPECT_EQ(EntryAt(middle), clicked);
            EXPECT_EQ(Background(clicked), Selected);
        }
    }
}

TEST_F(FileExplorerViewTest, AfterARefreshOrANameTheFocusIsInTheList)
{
    for (const QString& name : {u"a.http"_s, u"b.http"_s, u"c.http"_s})
        WriteFile(name);
    ChooseFolder(_folder);
    MarkChosenFilesLikeTheMainWindow();

    // Clicking a file puts the focus in the list, and a refresh keeps it there.
    ClickFile(u"b.http"_s);
    EXPECT_TRUE(FocusIsInTheList());
    _view->RefreshFileList();
    EXPECT_TRUE(FocusIsInTheList());

    struct Step {
        const char* name;
        std::function<void()> act;
    };
    // Each way of closing the name box, whether a file was made, renamed or left alone, must hand
    // the focus back to the list.
    const Step steps[] = {
        {"a new file", [&] { NewFile(u"d"_s); }},
        {"a rename",
         [&] {
             _view->StartRename(PathOf(u"b.http"_s));
             Commit(u"e"_s);
         }},
        {"a rename to the same name",
         [&] {
             _view->StartRename(PathOf(u"e.http"_s));
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }},
        {"Escape in the name box",
         [&] {
             QTest::mouseClick(ViewButton(u"newRequestButton"_s), Qt::LeftButton);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
         }},
        {"a blank name",
         [&] {
             QTest::mouseClick(ViewButton(u"newRequestButton"_s), Qt::LeftButton);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // a.http is clicked first, so the focus starts in the list each time.
        ClickFile(u"a.http"_s);
        step.act();
        EXPECT_FALSE(_input->isVisible());
        EXPECT_TRUE(FocusIsInTheList());
    }
}

TEST_F(FileExplorerViewTest, EnterOrSpaceOnAnEntryOpensItAndNoKeyClosesTheWorkspace)
{
    for (const QString& name : {u"a.http"_s, u"b.http"_s, u"c.http"_s})
        WriteFile(name);
    ChooseFolder(_folder);
    // Whatever order the list shows, Down from its first entry lands on its second.
    QStringList order;
    for (const ListedEntry& entry : ListedEntries(FileList()))
        order.append(entry.Name);
    ASSERT_EQ(order.size(), 3);
    QSignalSpy fileSelected(_view, &FileExplorerView::OnFileSelected);
    QSignalSpy closed(_view, &FileExplorerView::OnFolderClosed);

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        ClickFile(order[0]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Clears the signal from the click, so that only the key's signal is counted.
        fileSelected.clear();
        QTest::keyClick(QApplication::focusWidget(), key);
        ASSERT_EQ(fileSelected.count(), 1);
        EXPECT_EQ(fileSelected.first().first().toString(), PathOf(order[1]));
    }

    // Whatever the key, the workspace stays open and the focus stays in the list.
    const Qt::Key keys[] = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Delete, Qt::Key_Backspace,
                            Qt::Key_X, Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageDown};
    for (const Qt::Key key : keys) {
        SCOPED_TRACE(key);
        ClickFile(order[2]);
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(closed.count(), 0);
        EXPECT_TRUE(FocusIsInTheList());
    }
}

TEST_F(FileExplorerViewTest, ListsTheFilesInTheFileSystemsOrderWithLinksAsWhatTheyLeadTo)
{
    for (int i = 0; i < 2000; ++i)
        WriteFile(u"r%1.http"_s.arg(i));
    WriteFile(u"target.txt"_s);
    ASSERT_TRUE(QDir(_folder).mkpath(u"folder"_s));
    const auto at = [this](const char* name) { return QFile::encodeName(PathOf(QString::fromLatin1(name))); };
    // A link to a file counts as a file and is listed; links to a folder or to nothing, and a
    // named pipe, are left out.
    ASSERT_EQ(symlink("target.txt", at("to-file.http").constData()), 0);
    ASSERT_EQ(symlink("folder", at("to-folder.http").constData()), 0);
    ASSERT_EQ(symlink("missing.txt", at("broken.http").constData()), 0);
    ASSERT_EQ(mkfifo(at("pipe.http").constData(), 0600), 0);
    ChooseFolder(_folder);

    // Unsorted: the order in which the folder's entries are read.
    const QStringList expected = QDir(_folder).entryList({u"*.http"_s}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    ASSERT_TRUE(expected.contains(u"to-file.http"_s));
    QStringList listed;
    for (const ListedEntry& entry : ListedEntries(FileList()))
        listed.append(entry.Name);
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(listed.contains(u"to-folder.http"_s));
    EXPECT_FALSE(listed.contains(u"broken.http"_s));
    EXPECT_FALSE(listed.contains(u"pipe.http"_s));
}
