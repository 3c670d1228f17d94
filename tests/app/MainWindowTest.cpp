/*
 * Drives the real main window through Qt Test. Each MainWindowTest test builds and shows a fresh
 * window, then types, clicks and sends keys to it, while local TestHttpServer instances answer its
 * requests and temporary folders serve as workspaces. The checks cover what the window shows
 * (status line, response body, focus, pixels) and what reaches the server or the disk. The
 * fixture's helpers find children by type or object name, wait up to ten seconds for a condition,
 * and drive the folder picker and message boxes as modal widgets. MainWindowUpdateTest adds an
 * installed copy and a served feed from the update tests' fixture, and points the window's update
 * check at them.
 */
#include "MainWindow.h"

#include "App.h"

#include "FileExplorerView.h"
#include "HttpFileParser.h"
#include "MessageBox.h"
#include "RequestBuilderView.h"
#include "ResponseView.h"
#include "VelopackLocator.h"

#include "../support/EnvironmentVariable.h"
#include "../support/FileBytes.h"
#include "../support/FileSizeLimit.h"
#include "../support/ListedEntries.h"
#include "../support/QtPrinters.h"
#include "../support/ShownText.h"
#include "../support/SettleLayouts.h"
#include "../support/TestHttpServer.h"
#include "../update/ReleaseFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Quorvel::MainWindow;
using Quorvel::Core::HttpFileParser;
using Quorvel::UI::FileExplorerView;
using Quorvel::UI::RequestBuilderView;
using Quorvel::UI::ResponseView;
using Quorvel::Update::VelopackLocator;

namespace {

// A complete response whose Content-Length of 8 matches the body {"a": 1}, so the window can
// finish reading it. The "8 B" in the first test's meta text comes from this body.
const QByteArray OkJson = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8\r\n\r\n{\"a\": 1}";

// A port on which nothing listens: bound, then released.
quint16 ClosedPort()
{
    TestHttpServer server;
    // Only the number is returned; the server that bound the port ends with this function.
    return server.Port();
}

// Each test gets a fresh MainWindow, shown and made active before the test body runs and destroyed
// with the fixture. The helpers below look up children of that window.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program's look, as its application object sets it.
        Quorvel::App::ApplyLook();
        // The window is built after the look is applied, so its widgets start with it. The test
        // waits until the window is exposed and active, because key clicks, focus checks and
        // screenshots need a window that has the focus.
        _window = std::make_unique<MainWindow>();
        _window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_window.get()));
        _window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    }

    // A missing child is recorded as a failed expectation carrying its name, and the null pointer
    // is still returned to the caller.
    template <typename T>
    T* Find(const QString& name) const
    {
        T* child = _window->findChild<T*>(name);
        EXPECT_TRUE(child) << name.toStdString();
        return child;
    }

    // These find children by type alone, so each returns the first such child under the window.
    RequestBuilderView* Builder() const { return _window->findChild<RequestBuilderView*>(); }
    ResponseView* Response() const { return _window->findChild<ResponseView*>(); }
    FileExplorerView* Explorer() const { return _window->findChild<FileExplorerView*>(); }
    QLineEdit* Url() const { return Builder()->UrlInput; }
    QPushButton* SendButton() const { return Find<QPushButton>(u"SendButton"_s); }
    QString StatusText() const { return Find<QLabel>(u"statusCodeText"_s)->text(); }
    bool StatusBarShown() const { return Find<QWidget>(u"statusBar"_s)->isVisible(); }
    QString BodyText() const { return Response()->BodyText(); }
    // The response view shows its emptyState widget only while idle. A blank response after a
    // workspace opens does not count as idle.
    bool ResponseIdle() const { return Response()->findChild<QWidget*>(u"emptyState"_s)->isVisible(); }
    // Loading is read from the send button's label, which reads CANCEL while a send runs.
    bool Loading() const { return SendButton()->text() == u"CANCEL 🛑"_s; }

    // qWaitFor keeps the event loop running while it polls, so sends, file listings and dialogs
    // can progress. It gives up after ten seconds and returns false.
    static bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

    // selectAll before typing makes the typed text replace whatever the box held; Return in the
    // box then sends.
    void TypeUrlAndPressEnter(const QString& url)
    {
        Url()->setFocus();
        Url()->selectAll();
        QTest::keyClicks(Url(), url);
        QTest::keyClick(Url(), Qt::Key_Return);
    }

    // Sends a key press to the window itself and tells whether it was handled.
    bool PressOnWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // sendEvent delivers the event at once, straight to the window, and returns after it was
        // handled. The accepted flag read afterwards therefore reports the window's own answer,
        // not one from the child that has the focus.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(_window.get(), &press);
        return press.isAccepted();
    }

    void OpenWorkspace(const QString& folder)
    {
        // The folder picker appears as a modal widget, so the test waits for it, types the path
        // into Qt's own file-name box and presses Open. It then waits until no modal widget is
        // left.
        Explorer()->TriggerOpenFolder();
        QFileDialog* picker = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return picker != nullptr;
        }));
        picker->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(folder);
        QTest::mouseClick(picker->findChild<QDialogButtonBox*>(u"buttonBox"_s)->button(QDialogButtonBox::Open),
                          Qt::LeftButton);
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    }

    // A file as the explorer's list shows it, once it is shown.
    std::optional<ListedEntry> FileEntry(const QString& name) const
    {
        // FindEntry gives nothing until the list shows the entry, so callers wait for a value
        // before using it.
        return FindEntry(Find<QWidget>(u"fileList"_s), name);
    }

    void ClickFile(const QString& name)
    {
        // The file list fills after the folder is read, so the click waits until the entry
        // appears. It then clicks the entry's centre in window coordinates.
        ASSERT_TRUE(WaitFor([&] { return FileEntry(name).has_value(); })) << name.toStdString();
        ClickAt(_window.get(), FileEntry(name)->Centre());
    }

    void AnswerMessageBox(const QString& buttonName)
    {
        // The box is found as the active modal widget and its button by object name, such as
        // yesButton or noButton. The helper returns only once the box has closed.
        QWidget* box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }));
        auto* button = box->findChild<QPushButton*>(buttonName);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    }

    // Owned here so the window is destroyed at the end of each test.
    std::unique_ptr<MainWindow> _window;
};

} // namespace

TEST_F(MainWindowTest, EnterInTheUrlBoxSendsAndShowsTheResponse)
{
    TestHttpServer server;
    server.Respond(OkJson);

    TypeUrlAndPressEnter(server.Url(u"/items"_s));
    // Loading is checked right after Enter, before the event loop runs again, so the button must
    // change as part of starting the send.
    EXPECT_TRUE(Loading());
    ASSERT_TRUE(WaitFor([&] { return !Loading(); }));

    // Exactly one request reached the server. The meta line ends with the body size, and after the
    // send CurrentSend is null and the URL box is enabled again.
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(StatusText(), u"200 OK"_s);
    EXPECT_TRUE(StatusBarShown());
    EXPECT_TRUE(Find<QLabel>(u"metaText"_s)->text().endsWith(u" ms  •  8 B"_s));
    EXPECT_EQ(BodyText(), u"{\"a\": 1}"_s);
    EXPECT_EQ(_window->CurrentSend(), nullptr);
    EXPECT_TRUE(Url()->isEnabled());
}

TEST_F(MainWindowTest, AnErrorStatusIsAnOrdinaryResponse)
{
    TestHttpServer server;
    // A 404 is shown like any other response: the status line and body appear, and there is no
    // network error text.
    server.Respond("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing");

    TypeUrlAndPressEnter(server.Url(u"/nothing"_s));
    ASSERT_TRUE(WaitFor([&] { return !Loading(); }));

    EXPECT_EQ(StatusText(), u"404 Not Found"_s);
    EXPECT_TRUE(StatusBarShown());
    EXPECT_EQ(BodyText(), u"missing"_s);
}

TEST_F(MainWindowTest, AnUnreachableHostShowsTheNetworkErrorAsPlainText)
{
    // Nothing listens on the closed port, so the send fails. The result is no status line, a body
    // that starts with the network error prefix, and the send button back at SEND.
    TypeUrlAndPressEnter(u"http://127.0.0.1:%1/"_s.arg(ClosedPort()));
    ASSERT_TRUE(WaitFor([&] { return !Loading(); }));

    EXPECT_TRUE(BodyText().startsWith(u"Network Error: "_s)) << BodyText().toStdString();
    EXPECT_FALSE(StatusBarShown());
    EXPECT_TRUE(Url()->isEnabled());
    EXPECT_EQ(SendButton()->text(), u"SEND 🚀"_s);
}

TEST_F(MainWindowTest, CancelWhileTheServerHoldsTheAnswer)
{
    TestHttpServer server;
    server.Respond(OkJson);
    // Hold keeps the request unanswered, so the send is still running when the button is clicked.
    server.Hold();

    TypeUrlAndPressEnter(server.Url());
    // Waiting for the request to arrive makes the cancel meet a send already on the wire, not one
    // that has not started.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
    ASSERT_NE(_window->CurrentSend(), nullptr);

    // While loading, the same button cancels. The cancelled send ends with the timeout-or-cancel
    // text and no status line.
    QTest::mouseClick(SendButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !Loading(); }));

    EXPECT_EQ(BodyText(), u"Request timed out or was cancelled."_s);
    EXPECT_FALSE(StatusBarShown());
    EXPECT_EQ(_window->CurrentSend(), nullptr);
}

TEST_F(MainWindowTest, CancelWithoutASendDoesNothing)
{
    // With nothing sent, cancelling leaves no send behind and the window out of the loading state.
    _window->CancelRequest();
    EXPECT_EQ(_window->CurrentSend(), nullptr);
    EXPECT_FALSE(Loading());
}

TEST_F(MainWindowTest, OverlappingSendsKeepTheNewestCancellable)
{
    TestHttpServer first, second;
    first.Respond("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst");
    first.Hold();
    second.Respond(OkJson);
    second.Hold();

    TypeUrlAndPressEnter(first.Url());
    ASSERT_TRUE(WaitFor([&] { return first.Requests().size() == 1; }));
    const auto firstSend = _window->CurrentSend();

    // The URL box is disabled while loading; the window's own shortcut sends again.
    Url()->setText(second.Url());
    // Ctrl+Return goes to the window directly, which accepts it and starts a second send while the
    // first still waits. CurrentSend then moves on to the new send.
    EXPECT_TRUE(PressOnWindow(Qt::Key_Return, Qt::ControlModifier));
    ASSERT_TRUE(WaitFor([&] { return second.Requests().size() == 1; }));
    const auto secondSend = _window->CurrentSend();
    ASSERT_NE(secondSend, firstSend);

    // Releasing the first server lets the older send finish: its body is shown, yet CurrentSend
    // stays on the newer send, whose cancellation has not been requested.
    first.Release();
    ASSERT_TRUE(WaitFor([&] { return BodyText() == u"first"_s; }));
    EXPECT_EQ(_window->CurrentSend(), secondSend);
    EXPECT_FALSE(secondSend->IsCancellationRequested());
    EXPECT_FALSE(Loading()) << "each send's end leaves the loading state";

    // CancelRequest acts on the newest send. Its end shows the cancel text and clears CurrentSend.
    _window->CancelRequest();
    ASSERT_TRUE(WaitFor([&] { return BodyText() == u"Request timed out or was cancelled."_s; }));
    EXPECT_EQ(_window->CurrentSend(), nullptr);
}

TEST_F(MainWindowTest, TheChosenEnvironmentIsSubstitutedButTheBuilderKeepsTheReferences)
{
    TestHttpServer server;
    server.Respond(OkJson);
    QTemporaryDir workspace;
    // dev comes first, with host pointing at the test server and a token; prod has no variables.
    WriteBytes(workspace.filePath(u"env.json"_s),
               u"{\"dev\": {\"host\": \"127.0.0.1:%1\", \"token\": \"abc\"}, \"prod\": {}}"_s.arg(server.Port())
                   .toUtf8());
    OpenWorkspace(workspace.path());
    ASSERT_TRUE(Builder()->EnvironmentSelector->isVisible());
    // The first environment in the file is the one selected when the workspace opens.
    EXPECT_EQ(Builder()->EnvironmentSelector->currentText(), u"dev"_s);

    Quorvel::Core::HttpRequestModel request;
    request.Method = u"POST"_s;
    request.Url = u"http://{{host}}/items"_s;
    request.Headers.Set(u"X-Token"_s, u"{{ token }}"_s);
    request.Body = u"t={{token}}&u={{unknown}}"_s;
    // The builder holds placeholders in the URL, in a header value written with inner spaces, and
    // in the body. The URL is typed again so that Enter sends.
    Builder()->LoadRequest(request);
    TypeUrlAndPressEnter(u"http://{{host}}/items"_s);
    ASSERT_TRUE(WaitFor([&] { return !Loading(); }));

    ASSERT_EQ(server.Requests().size(), 1);
    const QByteArray received = server.Requests().first();
    // On the wire, host resolves to the test server and {{ token }} with spaces becomes abc just
    // as {{token}} does. {{unknown}}, which dev lacks, is left as written.
    EXPECT_TRUE(received.startsWith("POST /items HTTP/1.1\r\n")) << received.toStdString();
    EXPECT_TRUE(received.contains("\r\nX-Token: abc\r\n")) << received.toStdString();
    EXPECT_TRUE(received.endsWith("\r\n\r\nt=abc&u={{unknown}}")) << received.toStdString();
    // Substitution is not written back: the URL box and the first header value still show the
    // placeholders.
    EXPECT_EQ(Url()->text(), u"http://{{host}}/items"_s);
    EXPECT_EQ(Builder()->GetCurrentRequest().Headers.At(0).second, u"{{ token }}"_s);
}

TEST_F(MainWindowTest, OpeningAWorkspaceClearsTheBuilderAndBlanksTheResponse)
{
    QTemporaryDir workspace;
    // Leftover text in the URL box shows that opening a workspace clears the builder.
    Url()->setText(u"https://left.over/"_s);
    OpenWorkspace(workspace.path());

    // With no env.json the environment choice stays hidden. The response view is blank but not
    // idle, and no file is current.
    EXPECT_EQ(Url()->text(), QString());
    EXPECT_FALSE(Builder()->EnvironmentSelector->isVisible());
    EXPECT_FALSE(ResponseIdle());
    EXPECT_FALSE(StatusBarShown());
    EXPECT_EQ(BodyText(), QString());
    EXPECT_FALSE(_window->CurrentFilePath());

    // Closing the folder returns the response view to its idle state.
    QTest::mouseClick(Find<QPushButton>(u"closeFolderButton"_s), Qt::LeftButton);
    EXPECT_TRUE(ResponseIdle());
    EXPECT_FALSE(Builder()->EnvironmentSelector->isVisible());
}

TEST_F(MainWindowTest, LoadEditAndSaveARequestFile)
{
    QTemporaryDir workspace;
    const QString path = workspace.filePath(u"users.http"_s);
    // The file uses LF line ends; the saved file is later compared with Serialize's output, which
    // uses CR LF.
    WriteBytes(path, "### users\nGET https://h.test/{{id}}\nAccept: */*\n");
    OpenWorkspace(workspace.path());
    ClickFile(u"users.http"_s);

    EXPECT_EQ(_window->CurrentFilePath(), path);
    EXPECT_EQ(Explorer()->SelectedFilePath, path);
    EXPECT_EQ(Url()->text(), u"https://h.test/{{id}}"_s);

    Url()->setText(u"https://h.test/{{id}}/posts"_s);
    // Ctrl+S on the window is accepted and writes the builder's request to the current file.
    EXPECT_TRUE(PressOnWindow(Qt::Key_S, Qt::ControlModifier));

    EXPECT_EQ(BodyText(), u"File Saved Successfully."_s);
    const QByteArray saved = ReadBytes(path);
    // The saved bytes are exactly the UTF-8 of Serialize for the builder's request, edited URL
    // included, with CR LF line ends and no byte-order mark.
    EXPECT_EQ(saved, HttpFileParser::Serialize(Builder()->GetCurrentRequest()).toUtf8());
    EXPECT_TRUE(saved.contains("GET https://h.test/{{id}}/posts\r\n"));
    EXPECT_FALSE(saved.startsWith("\xEF\xBB\xBF"));

    // A successful load leaves the notice on show.
    ClickFile(u"users.http"_s);
    EXPECT_EQ(BodyText(), u"File Saved Successfully."_s);
}

TEST_F(MainWindowTest, AnUneditedBodyIsSentAndSavedWithTheLineEndsItWasReadWith)
{
    TestHttpServer server;
    server.Respond(OkJson);
    QTemporaryDir workspace;
    const QString path = workspace.filePath(u"post.http"_s);
    // Written by hand with LF line ends; a saved file has CR LF throughout.
    const QString text = u"POST %1\nContent-Type: application/json\n\n{\n  \"a\": 1\n}\n"_s.arg(server.Url());
    WriteBytes(path, text.toUtf8());
    OpenWorkspace(workspace.path());
    ClickFile(u"post.http"_s);

    // The unedited body goes out with CR LF between its lines, although the file had LF.
    ASSERT_TRUE(PressOnWindow(Qt::Key_Return, Qt::ControlModifier));
    ASSERT_TRUE(WaitFor([&] { return !Loading(); }));
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_TRUE(server.Requests().first().endsWith("\r\n\r\n{\r\n  \"a\": 1\r\n}")) << server.Requests().first().toStdString();

    PressOnWindow(Qt::Key_S, Qt::ControlModifier);
    const QByteArray saved = ReadBytes(path);
    // Saving writes what Serialize makes of the parsed file. Every LF in it is part of a CR LF
    // pair, which is why the two counts match.
    EXPECT_EQ(saved, HttpFileParser::Serialize(HttpFileParser::Parse(text)).toUtf8());
    EXPECT_EQ(saved.count("\n"), saved.count("\r\n")) << saved.toStdString();
}

TEST_F(MainWindowTest, SavingWithoutACurrentFileWritesNothing)
{
    QTemporaryDir workspace;
    WriteBytes(workspace.filePath(u"a.http"_s), "GET https://a.test\n");
    // Ctrl+S is accepted both with no workspace and with a workspace but no file loaded. In both
    // cases the body stays blank and a.http keeps its bytes.
    EXPECT_TRUE(PressOnWindow(Qt::Key_S, Qt::ControlModifier));
    OpenWorkspace(workspace.path());
    EXPECT_TRUE(PressOnWindow(Qt::Key_S, Qt::ControlModifier));

    EXPECT_EQ(BodyText(), QString());
    EXPECT_EQ(ReadBytes(workspace.filePath(u"a.http"_s)), QByteArray("GET https://a.test\n"));
}

TEST_F(MainWindowTest, AUtf16FileLoadsLikeItsUtf8TwinAndIsSavedAsUtf8)
{
    QTemporaryDir workspace;
    const QString text = u"GET https://h.test/é\r\nX-Name: Zoë\r\n"_s;
    const QString path = workspace.filePath(u"wide.http"_s);
    // The file is the FF FE mark followed by the text's UTF-16 code units as they lie in memory.
    // The é and ë fall outside ASCII, so a wrong decoding would show.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    WriteBytes(path, utf16);
    OpenWorkspace(workspace.path());
    ClickFile(u"wide.http"_s);

    // Loading must give the same request as parsing the text directly, and saving writes UTF-8
    // from Serialize, not UTF-16.
    EXPECT_EQ(Builder()->GetCurrentRequest(), HttpFileParser::Parse(text));
    PressOnWindow(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadBytes(path), HttpFileParser::Serialize(Builder()->GetCurrentRequest()).toUtf8());
}

TEST_F(MainWindowTest, AFileTheBuilderCannotShowIsReportedAndNeverSavedOver)
{
    QTemporaryDir workspace;
    const QString good = workspace.filePath(u"good.http"_s);
    const QString head = workspace.filePath(u"head.http"_s);
    WriteBytes(good, "GET https://good.test\n");
    WriteBytes(head, "HEAD https://head.test\n");
    OpenWorkspace(workspace.path());
    ClickFile(u"good.http"_s);
    // good.http becomes current first, so the failed load of head.http must also stop it being
    // current.
    ClickFile(u"head.http"_s);

    // The builder cannot show a HEAD request, so the load fails with this message. The list still
    // selects head.http, no file is current, and Ctrl+S therefore leaves both files as written.
    EXPECT_EQ(BodyText(), u"Error loading file: Sequence contains no elements"_s);
    EXPECT_EQ(Explorer()->SelectedFilePath, head);
    EXPECT_FALSE(_window->CurrentFilePath());
    PressOnWindow(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadBytes(good), QByteArray("GET https://good.test\n"));
    EXPECT_EQ(ReadBytes(head), QByteArray("HEAD https://head.test\n"));
}

TEST_F(MainWindowTest, AFileThatIsNoLongerARegularFileIsReportedWithoutWaiting)
{
    QTemporaryDir workspace;
    OpenWorkspace(workspace.path());
    const QString path = workspace.filePath(u"swapped.http"_s);
    const QByteArray name = QFile::encodeName(path);
    // Swapped after the listing: a named pipe would block the window and a
    // link to /dev/zero would read until memory runs out.
    for (const char* target : {"", "/dev/zero"}) {
        // An empty target makes a named pipe with mkfifo; /dev/zero makes a symbolic link to that
        // device. Each round first writes a plain file so the list shows the name, then replaces
        // it.
        SCOPED_TRACE(target);
        WriteBytes(path, "GET https://h.test\n");
        // RefreshFileList makes the list show the plain file before it is swapped.
        Explorer()->RefreshFileList();
        ASSERT_EQ(unlink(name.constData()), 0);
        ASSERT_EQ(*target ? symlink(target, name.constData()) : mkfifo(name.constData(), 0600), 0);
        ClickFile(u"swapped.http"_s);
        // The click must come back with this error, without blocking on the pipe or reading on,
        // and no file becomes current.
        EXPECT_EQ(BodyText(), u"Error loading file: Cannot read '"_s + path + u"': it is not a regular file."_s);
        EXPECT_FALSE(_window->CurrentFilePath());
        // The swapped entry is removed so the next round can write a plain file at the same path.
        ASSERT_EQ(unlink(name.constData()), 0);
    }
}

TEST_F(MainWindowTest, AFailedSaveKeepsTheOldFileWhole)
{
    QTemporaryDir workspace;
    const QString path = workspace.filePath(u"big.http"_s);
    WriteBytes(path, "POST https://h.test\n\nsmall\n");
    OpenWorkspace(workspace.path());
    ClickFile(u"big.http"_s);
    // 200000 characters in the body make the saved file far larger than the 4096-byte limit set
    // below.
    Builder()->findChild<QPlainTextEdit*>(u"BodyEditor"_s)->setPlainText(QString(200000, u'x'));
    {
        // The limit object ends with this block, so the limit covers the save and nothing after
        // it.
        const FileSizeLimit limit(4096);
        PressOnWindow(Qt::Key_S, Qt::ControlModifier);
    }
    // The save fails with the system's File too large message, and the file on disk keeps its old
    // bytes rather than a cut-off new version.
    EXPECT_EQ(BodyText(), u"Error saving file: Cannot write '"_s + path + u"': File too large"_s);
    EXPECT_EQ(ReadBytes(path), QByteArray("POST https://h.test\n\nsmall\n"));
}

TEST_F(MainWindowTest, DeleteAsksFirstAndForgetsTheCurrentFile)
{
    QTemporaryDir workspace;
    const QString current = workspace.filePath(u"current.http"_s);
    const QString other = workspace.filePath(u"other.http"_s);
    WriteBytes(current, "GET https://current.test\n");
    WriteBytes(other, "GET https://other.test\n");
    OpenWorkspace(workspace.path());
    ClickFile(u"current.http"_s);

    // OnFileDeleted is emitted as the explorer would emit it. The window asks before deleting, and
    // the question names the file.
    Q_EMIT Explorer()->OnFileDeleted(other);
    auto* question = qobject_cast<QLabel*>(QApplication::activeModalWidget()->findChild<QLabel*>(u"messageBoxText"_s));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), u"Are you sure you want to delete 'other.http'?\nThis action cannot be undone."_s);
    // No keeps the file. Yes removes it and its list entry, while current.http stays current and
    // on show.
    AnswerMessageBox(u"noButton"_s);
    EXPECT_TRUE(QFile::exists(other));

    Q_EMIT Explorer()->OnFileDeleted(other);
    AnswerMessageBox(u"yesButton"_s);
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(FileEntry(u"other.http"_s));
    EXPECT_EQ(_window->CurrentFilePath(), current);
    EXPECT_EQ(Url()->text(), u"https://current.test"_s);

    // Deleting the current file forgets it: no file is current and the builder's URL is empty.
    Q_EMIT Explorer()->OnFileDeleted(current);
    AnswerMessageBox(u"yesButton"_s);
    EXPECT_FALSE(QFile::exists(current));
    EXPECT_FALSE(_window->CurrentFilePath());
    EXPECT_EQ(Url()->text(), QString());
}

TEST_F(MainWindowTest, NewFileAndRenameFollowTheCurrentFile)
{
    QTemporaryDir workspace;
    OpenWorkspace(workspace.path());

    // Ctrl+Alt+N on the window opens the name box. Ctrl+Return in the box commits the name, and
    // the file is created as login.http.
    EXPECT_TRUE(PressOnWindow(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier));
    auto* nameBox = Find<QLineEdit>(u"newFileInput"_s);
    ASSERT_TRUE(WaitFor([&] { return nameBox->hasFocus(); }));
    QTest::keyClicks(nameBox, u"login"_s);
    QTest::keyClick(nameBox, Qt::Key_Return, Qt::ControlModifier);

    const QString login = workspace.filePath(u"login.http"_s);
    EXPECT_EQ(_window->CurrentFilePath(), login);
    // The new file becomes current, the builder shows the parsed template for its name, and
    // nothing was sent.
    EXPECT_EQ(Builder()->GetCurrentRequest(), HttpFileParser::Parse(HttpFileParser::NewFileTemplate(u"login.http"_s)));
    EXPECT_EQ(_window->CurrentSend(), nullptr) << "Ctrl+Enter in the name box commits and sends nothing";

    // Shift+F2 renames: the box opens with the full current name selected, the set text replaces
    // it, and Return commits.
    EXPECT_TRUE(PressOnWindow(Qt::Key_F2, Qt::ShiftModifier));
    ASSERT_TRUE(WaitFor([&] { return nameBox->hasFocus(); }));
    EXPECT_EQ(nameBox->selectedText(), u"login.http"_s);
    nameBox->setText(u"signin"_s);
    QTest::keyClick(nameBox, Qt::Key_Return);

    const QString signin = workspace.filePath(u"signin.http"_s);
    EXPECT_EQ(_window->CurrentFilePath(), signin);
    Url()->setText(u"https://renamed.test"_s);
    // Meta+S saves under the new name. The old file is gone and the edited URL is in the renamed
    // one.
    PressOnWindow(Qt::Key_S, Qt::MetaModifier);
    EXPECT_FALSE(QFile::exists(login));
    EXPECT_TRUE(ReadBytes(signin).contains("GET https://renamed.test\r\n"));
}

TEST_F(MainWindowTest, ShortcutsNeedControlOrMeta)
{
    // Without Control or Meta, the window takes none of the shortcut keys.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_S, Qt::Key_N, Qt::Key_O, Qt::Key_L, Qt::Key_E})
        EXPECT_FALSE(PressOnWindow(key)) << key;
    // Ctrl+Q is not one of the window's shortcuts, while F2 is handled with or without Control,
    // even with no file selected.
    EXPECT_FALSE(PressOnWindow(Qt::Key_Q, Qt::ControlModifier));
    EXPECT_TRUE(PressOnWindow(Qt::Key_F2)) << "F2 without a selection is still handled";
    EXPECT_TRUE(PressOnWindow(Qt::Key_F2, Qt::ControlModifier));

    Url()->setText(u"https://x.test"_s);
    Find<QPushButton>(u"SendButton"_s)->setFocus();
    // Ctrl+Shift+L still counts as L with Control: the focus moves from the send button to the URL
    // box, with all of its text selected.
    EXPECT_TRUE(PressOnWindow(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(Url()->hasFocus());
    EXPECT_EQ(Url()->selectedText(), u"https://x.test"_s);

    // With no workspace there is no environment choice, so Meta+E is accepted but the hidden
    // selector does not get the focus.
    EXPECT_TRUE(PressOnWindow(Qt::Key_E, Qt::MetaModifier));
    EXPECT_FALSE(Builder()->EnvironmentSelector->hasFocus()) << "no environment choice is shown";

    // Ctrl+O opens the folder picker, which is closed again so the test ends with no modal widget
    // open.
    EXPECT_TRUE(PressOnWindow(Qt::Key_O, Qt::ControlModifier));
    ASSERT_TRUE(WaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }));
    QApplication::activeModalWidget()->close();
}

TEST_F(MainWindowTest, ControlEnterTypedInTheUrlBoxSendsOnce)
{
    TestHttpServer server;
    server.Respond(OkJson);
    Url()->setFocus();
    // The keys go to the URL box, as real typing does, so both the box and the window could react;
    // the server must see a single request.
    QTest::keyClicks(Url(), server.Url());
    QTest::keyClick(Url(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !Loading(); }));
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST_F(MainWindowTest, TheBuilderGrowsToShowEveryHeaderRow)
{
    Quorvel::Core::HttpRequestModel request;
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
        request.Headers.Set(name, u"1"_s);
    Builder()->LoadRequest(request);
    auto* addRow = Builder()->findChild<QPushButton*>(u"AddRowButton"_s);
    QWidget* viewport = Builder()->findChild<QScrollArea*>()->viewport();
    // shown is the add-row button's rectangle in the scroll area's viewport. The first wait makes
    // sure the four rows are laid out above it; the second, that the builder grew until the whole
    // button lies inside the viewport.
    auto shown = [&] { return QRect(addRow->mapTo(viewport, QPoint(0, 0)), addRow->size()); };
    ASSERT_TRUE(WaitFor([&] { return shown().top() > 4 * addRow->height(); })) << "the rows are laid out";
    EXPECT_TRUE(WaitFor([&] { return viewport->rect().contains(shown()); }))
        << "the last row and \"+ Add Row\" are cut off";
}

TEST_F(MainWindowTest, TheBuilderIsAsTallAsThePageItShows)
{
    auto* tabs = Find<QTabWidget>(u"RequestTabs"_s);
    auto* body = Find<QPlainTextEdit>(u"BodyEditor"_s);
    // The response view's top edge in the window measures how tall the builder above it is.
    auto responseTop = [&] { return Response()->mapTo(_window.get(), QPoint()).y(); };
    Quorvel::Core::HttpRequestModel request;
    request.Headers.Set(u"Accept"_s, u"*/*"_s);
    Builder()->LoadRequest(request);
    SettleLayouts();
    const int getTop = responseTop();

    // A POST with its Headers tab shown is no taller than a GET.
    request.Method = u"POST"_s;
    Builder()->LoadRequest(request);
    SettleLayouts();
    EXPECT_EQ(responseTop(), getTop);

    // Its Body tab is as tall as the body editor needs, with no margin of its own.
    tabs->setCurrentIndex(1);
    SettleLayouts();
    // Switching to the Body tab makes the builder taller. The body editor is fully visible, the
    // content-type list sits at the page's top, and the editor spans the page's full width.
    EXPECT_GT(responseTop(), getTop);
    EXPECT_EQ(body->visibleRegion().boundingRect(), body->rect());
    QWidget* page = tabs->currentWidget();
    EXPECT_EQ(Find<QComboBox>(u"ContentTypeCombo"_s)->mapTo(page, QPoint()).y(), 0);
    EXPECT_EQ(body->geometry(), QRect(0, body->y(), page->width(), body->height()));
    // Back on the Headers tab, the builder returns to its earlier height.
    tabs->setCurrentIndex(0);
    SettleLayouts();
    EXPECT_EQ(responseTop(), getTop);
}

TEST_F(MainWindowTest, TheWindowHasNoMinimumSize)
{
    // The window manager is told there is no minimum size, and a resize to 200×120 is honoured
    // exactly.
    EXPECT_EQ(_window->windowHandle()->minimumSize(), QSize(0, 0)) << "what the window manager is told";
    _window->resize(200, 120);
    EXPECT_EQ(_window->size(), QSize(200, 120));
}

TEST(MainWindowSettings, PickingAFolderWritesNoSettingsFile)
{
    // Where Qt keeps what its programs remember, read on first use.
    QTemporaryDir home;
    // HOME and XDG_CONFIG_HOME point at the empty folder before the window is made, since Qt reads
    // them on first use.
    const EnvironmentVariable homeVariable("HOME", QFile::encodeName(home.path()));
    const EnvironmentVariable configVariable("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u"config"_s)));
    QTemporaryDir workspace;
    {
        // The window lives in its own scope, apart from the fixture, so it is destroyed before the
        // check.
        MainWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.findChild<FileExplorerView*>()->TriggerOpenFolder();
        QFileDialog* picker = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); }));
        picker->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(workspace.path());
        QTest::mouseClick(picker->findChild<QDialogButtonBox*>(u"buttonBox"_s)->button(QDialogButtonBox::Open),
                          Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
        // The folder's name, shown in capitals, proves that the pick took effect.
        ASSERT_EQ(window.findChild<QLabel*>(u"folderNameText"_s)->text(), QFileInfo(workspace.path()).fileName().toUpper());
    }
    // Deferred deletions run here, so anything done while objects are deleted has happened before
    // the folder is listed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The home folder must still be empty, hidden entries included.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(MainWindowTest, TheWorkspaceColumnIsDarkAllTheWayDown)
{
    QTemporaryDir workspace;
    WriteBytes(workspace.filePath(u"a.http"_s), "GET https://a.test\n");
    OpenWorkspace(workspace.path());
    ASSERT_TRUE(WaitFor([&] { return FileEntry(u"a.http"_s).has_value(); }));

    // Three points in the explorer column, near the top, in the middle and near the bottom, must
    // all have the same dark colour.
    const QImage shot = _window->grab().toImage();
    for (const QPoint& point : {QPoint(125, 5), QPoint(125, 400), QPoint(240, shot.height() - 5)})
        EXPECT_EQ(shot.pixelColor(point).name(), u"#1e1e1e"_s) << point.x() << "," << point.y();

    // With the focus in the list, only the focused entry is framed.
    _window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    ClickFile(u"a.http"_s);
    // The click leaves the focus on the list widget under the entry, which FocusTargetAt finds.
    ASSERT_EQ(QApplication::focusWidget(), FocusTargetAt(_window.get(), FileEntry(u"a.http"_s)->Centre()));
    SettleLayouts();
    const QImage focused = _window->grab().toImage();
    // Points on the column's left edge and inside it stay dark, so the focused entry's frame does
    // not run along the whole column.
    for (const QPoint& point : {QPoint(1, 400), QPoint(125, 400), QPoint(1, shot.height() - 2)})
        EXPECT_EQ(focused.pixelColor(point).name(), u"#1e1e1e"_s) << point.x() << "," << point.y();
}

TEST_F(MainWindowTest, ControlEOpensTheEnvironmentChoiceEvenFromATextBox)
{
    QTemporaryDir workspace;
    WriteBytes(workspace.filePath(u"env.json"_s), "{\"dev\": {}, \"prod\": {}}");
    OpenWorkspace(workspace.path());
    QComboBox* environments = Builder()->EnvironmentSelector;
    ASSERT_TRUE(environments->isVisible());

    Url()->setFocus();
    QTest::keyClicks(Url(), u"https://x.test"_s);
    // Ctrl+E pressed in the URL box opens the environment popup, and no E is typed into the box.
    QTest::keyClick(Url(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return environments->view()->isVisible(); }));
    EXPECT_EQ(Url()->text(), u"https://x.test"_s);
    // The popup is closed so the test ends without it.
    environments->hidePopup();
}

TEST_F(MainWindowTest, TheUrlBoxHasTheFocusAgainWhenTheSendEnds)
{
    TestHttpServer server;
    server.Respond(OkJson);

    TypeUrlAndPressEnter(server.Url());
    // Enter moves the focus out of the URL box while the send runs, and the box must hold the
    // focus again once the send ends.
    EXPECT_FALSE(Url()->hasFocus()) << "a disabled box cannot keep the focus";
    ASSERT_TRUE(WaitFor([&] { return !Loading(); }));
    EXPECT_TRUE(Url()->hasFocus());

    // Return pressed straight away sends a second request, so the box works again without a click.
    QTest::keyClick(Url(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 2 && !Loading(); }));
}

TEST_F(MainWindowTest, TheUpdateCheckOfACopyThatIsNotInstalledEndsWithoutATrace)
{
    // Started when the window opened: the test program lies in no install.
    ASSERT_TRUE(WaitFor([&] { return _window->UpdateCheck().isFinished(); }));
    QWidgetList shown;
    // Only the main window is visible: the check left no dialog or other top-level widget, and the
    // response view stayed idle.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            shown << widget;
    }
    EXPECT_EQ(shown, QWidgetList({_window.get()}));
    EXPECT_TRUE(ResponseIdle());
    EXPECT_TRUE(Url()->isEnabled());
}

TEST_F(MainWindowTest, TheWindowTellsWhetherTheBuilderHoldsUnsavedEdits)
{
    QTemporaryDir workspace;
    WriteBytes(workspace.filePath(u"a.http"_s), "POST https://a.test\n\nbody\n");
    WriteBytes(workspace.filePath(u"b.http"_s), "GET https://b.test\nAccept: */*\nX-Empty:\n");
    auto* body = Find<QPlainTextEdit>(u"BodyEditor"_s);
    // type gives a widget the focus and types into it, as a user would, so the window sees real
    // edits.
    const auto type = [](QWidget* input, const QString& text) {
        input->setFocus();
        QTest::keyClicks(input, text);
    };
    // The steps run in order on the same window, and unsaved holds the expected answer after each
    // one. Typing a URL with no file counts as unsaved, while opening a workspace or loading a
    // file starts clean. Retyping b.http's URL as it was counts as clean again, so the answer
    // compares the builder with the file instead of counting edits.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"a fresh window", [] {}},
        {"a new request typed without a file", [&] { type(Url(), u"https://new.test"_s); }},
        {"a workspace opened", [&] { OpenWorkspace(workspace.path()); }},
        {"a file loaded", [&] { ClickFile(u"a.http"_s); }},
        {"its body edited", [&] { type(body, u"x"_s); }},
        {"saved", [&] { PressOnWindow(Qt::Key_S, Qt::ControlModifier); }},
        {"its URL edited", [&] { type(Url(), u"/more"_s); }},
        {"another file loaded over the edits", [&] { ClickFile(u"b.http"_s); }},
        {"its URL typed again as it was", [&] { Url()->selectAll(); type(Url(), u"https://b.test"_s); }},
        {"its URL edited again", [&] { type(Url(), u"/more"_s); }},
        {"the file deleted", [&] {
             Q_EMIT Explorer()->OnFileDeleted(workspace.filePath(u"b.http"_s));
             AnswerMessageBox(u"yesButton"_s);
         }},
    };
    // One entry per step, in the same order as steps; both have eleven.
    const bool unsaved[] = {false, true, false, false, true, false, true, false, false, true, false};
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].second();
        EXPECT_EQ(_window->HasUnsavedEdits(), unsaved[i]) << steps[i].first;
    }
}

namespace {

// The window's update check as an installed copy: the update tests' small
// program is installed at 1.0.0, the feed offers 2.0.0, and the window checks
// as if it were that copy.
class MainWindowUpdateTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp starts a check as a copy that is not installed. That check must end
        // before the fixture installs the test program and serves its feed.
        MainWindowTest::SetUp();
        // The check that began when the window opened, as a copy that is not installed.
        ASSERT_TRUE(WaitFor([&] { return _window->UpdateCheck().isFinished(); }));
        _fixture.InstallTestApp();
        ReleaseFixture::ServeFolder(_server, _fixture.FeedFolder());
        // The locator describes the installed 1.0.0 copy and carries the fixture's public key.
        _locator = VelopackLocator::FromExecutable(Root() + u"/1.0.0/"_s + ReleaseFixture::TestApp, _fixture.PublicKey(), {});
        ASSERT_TRUE(_locator);
    }

    // The current locator is reset after each test, so later tests run as a copy that is not
    // installed.
    void TearDown() override { VelopackLocator::SetCurrent(std::nullopt); }

    QString Root() const { return _fixture.InstallFolder(); }
    // Lists the files in the install's packages folder, where a downloaded update waits.
    QStringList Packages() const { return QDir(_locator->PackagesDirectory).entryList(QDir::Files); }
    QString Log() const { return QString::fromUtf8(ReadBytes(Root() + u"/updater.log"_s)); }

    // Checks the feed with updater standing in for the install's own.
    void Check(const QString& updater)
    {
        // A copy of the locator with another updater path is made current, and then the window
        // checks the served feed.
        VelopackLocator locator = *_locator;
        locator.UpdaterPath = updater;
        VelopackLocator::SetCurrent(locator);
        _window->CheckForUpdates(_server.Url(u"/releases"_s));
    }

    // A shell script that stands in for the updater.
    QString FakeUpdater(const QByteArray& script) const
    {
        // The script is made executable so the window can start it in place of the real updater.
        const QString path = _fixture.Path(u"fake-updater"_s);
        WriteBytes(path, "#!/bin/sh\n" + script);
        EXPECT_EQ(chmod(QFile::encodeName(path).constData(), 0755), 0);
        return path;
    }

    ReleaseFixture _fixture;
    TestHttpServer _server;
    std::optional<VelopackLocator> _locator;
};

} // namespace

TEST_F(MainWindowUpdateTest, AnUpdateFoundWhileEditsAreUnsavedWaitsForTheNextStart)
{
    // Text typed into the URL box gives the window unsaved edits before the check runs.
    Url()->setFocus();
    QTest::keyClicks(Url(), u"https://unsaved.test"_s);
    Check(_locator->UpdaterPath);
    ASSERT_TRUE(WaitFor([&] { return _window->UpdateCheck().isFinished(); }));
    EXPECT_TRUE(_window->isVisible());
    EXPECT_EQ(Url()->text(), u"https://unsaved.test"_s);
    // The update was downloaded and recorded as pending but not applied. The package and
    // pending.json lie in the packages folder, the log has no Applying line, and the window and
    // its text remain.
    EXPECT_EQ(Packages(), QStringList({u"pending.json"_s, ReleaseFixture::TestApp + u"-2.0.0.zip"_s}));
    EXPECT_FALSE(Log().contains(u"Applying"_s)) << Log().toStdString();

    // The next start applies it: the start hook hands it to the updater.
    EXPECT_EQ(_fixture.Run(Root() + u"/current/"_s + ReleaseFixture::TestApp, QString()), 0);
    // The restarted program runs as 2.0.0 and ends by reporting its own empty feed address, which
    // shows it ran after the update was applied.
    ASSERT_TRUE(_fixture.OutputEndsWith(u"2.0.0 failed: The update feed address is empty."_s)) << _fixture.Output().toStdString();
    EXPECT_TRUE(_fixture.Output().startsWith(u"2.0.0 started applied\n"_s)) << _fixture.Output().toStdString();
    // The updater finishes on its own within a minute, after which current links to the 2.0.0
    // folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log().endsWith(u"Done.\n"_s); }, 60000)) << Log().toStdString();
    EXPECT_EQ(QFileInfo(Root() + u"/current"_s).symLinkTarget(), Root() + u"/2.0.0"_s);
}

TEST_F(MainWindowUpdateTest, WithNothingUnsavedTheUpdateIsHandedToTheUpdater)
{
    // This one fails at once, so the window stays for the test to look at.
    const QString started = _fixture.Path(u"started"_s);
    // The fake updater creates the started file and exits with status 1.
    Check(FakeUpdater(": > '" + QFile::encodeName(started) + "'\nexit 1\n"));
    ASSERT_TRUE(WaitFor([&] { return _window->UpdateCheck().isFinished(); }));
    // The started file shows that the window ran the updater, since nothing was unsaved when the
    // check found the update.
    EXPECT_TRUE(QFileInfo::exists(started));
}

TEST_F(MainWindowUpdateTest, WhileTheUpdaterChecksThePackageTheWindowTakesEditsThatThenCallItOff)
{
    const QByteArray folder = QFile::encodeName(_fixture.Path(QString()));
    // The fake updater writes its process id, waits for a go file, prints ready, creates told and
    // then sleeps for a minute, so the test can act while it waits.
    Check(FakeUpdater("echo $$ > '" + folder + "/updater.pid'\n"
                      "while [ ! -e '" + folder + "/go' ]; do sleep 0.01; done\n"
                      "echo ready\n"
                      ": > '" + folder + "/told'\n"
                      "exec sleep 60\n"));
    qint64 updater = 0;
    // The test waits until the script has written its process id.
    ASSERT_TRUE(WaitFor([&] {
        QFile pid(_fixture.Path(u"updater.pid"_s));
        return pid.open(QIODevice::ReadOnly) && (updater = pid.readAll().trimmed().toLongLong()) > 0;
    }));

    // The updater has not answered yet: the window is not waiting for it.
    EXPECT_FALSE(_window->UpdateCheck().isFinished());
    // Edits typed while the updater waits give the window unsaved work.
    Url()->setFocus();
    QTest::keyClicks(Url(), u"https://typed-meanwhile.test"_s);
    EXPECT_TRUE(_window->HasUnsavedEdits());

    // Creating go lets the script print ready. The check then ends, told exists, and the updater
    // no longer runs: kill with signal 0 fails with ESRCH.
    WriteBytes(_fixture.Path(u"go"_s), {});
    ASSERT_TRUE(WaitFor([&] { return _window->UpdateCheck().isFinished(); }));
    EXPECT_TRUE(QFileInfo::exists(_fixture.Path(u"told"_s)));
    EXPECT_EQ(kill(static_cast<pid_t>(updater), 0), -1) << "the updater still runs";
    EXPECT_EQ(errno, ESRCH);
    // The package stays pending and the typed URL is still in the box, so the update waits for the
    // next start.
    EXPECT_EQ(Packages(), QStringList({u"pending.json"_s, ReleaseFixture::TestApp + u"-2.0.0.zip"_s}));
    EXPECT_EQ(Url()->text(), u"https://typed-meanwhile.test"_s);
}

TEST_F(MainWindowTest, EveryShortcutWorksWhicheverControlHasTheFocus)
{
    TestHttpServer server;
    server.Respond(OkJson);
    QTemporaryDir workspace;
    // Names that begin with the shortcut letters: a list's type-ahead would pick them.
    WriteBytes(workspace.filePath(u"env.json"_s),
               u"{\"dev\": {\"host\": \"127.0.0.1:%1\"}, \"stage\": {}, \"new\": {}, \"ops\": {}, \"live\": {}, \"edge\": {}}"_s
                   .arg(server.Port())
                   .toUtf8());
    const QString file = workspace.filePath(u"post.http"_s);
    WriteBytes(file, "POST http://{{host}}/items\r\nAccept: */*\r\n\r\n{\"a\": 1}\r\n");
    OpenWorkspace(workspace.path());
    ClickFile(u"post.http"_s);
    ASSERT_EQ(_window->CurrentFilePath(), file);
    // A response on show, so that its body and header rows can take the focus.
    ASSERT_TRUE(PressOnWindow(Qt::Key_Return, Qt::ControlModifier));
    ASSERT_TRUE(WaitFor([&] { return !Loading() && StatusText() == u"200 OK"_s; }));

    auto* tabs = Find<QTabWidget>(u"RequestTabs"_s);
    auto* nameBox = Find<QLineEdit>(u"newFileInput"_s);
    QComboBox* environments = Builder()->EnvironmentSelector;
    // onTab shows the request tab that holds widget before returning it, and pressed clicks a
    // response toggle first, because a hidden widget cannot take the focus.
    auto onTab = [&](int index, QWidget* widget) {
        tabs->setCurrentIndex(index);
        return widget;
    };
    auto pressed = [&](const QString& name, QWidget* widget) {
        Find<QPushButton>(name)->click();
        return widget;
    };
    // Nineteen controls, each with a step that makes it visible and returns it. Each shortcut is
    // typed while that control has the focus.
    const std::pair<const char*, std::function<QWidget*()>> controls[] = {
        {"URL box", [&] { return Url(); }},
        {"environment list", [&] { return environments; }},
        {"method list", [&] { return Find<QComboBox>(u"MethodCombo"_s); }},
        {"content-type list", [&] { return onTab(1, Find<QComboBox>(u"ContentTypeCombo"_s)); }},
        {"header key box", [&] { return onTab(0, Find<QLineEdit>(u"KeyInput"_s)); }},
        {"header value box", [&] { return onTab(0, Find<QLineEdit>(u"ValueInput"_s)); }},
        {"body editor", [&] { return onTab(1, Find<QPlainTextEdit>(u"BodyEditor"_s)); }},
        {"Send button", [&] { return SendButton(); }},
        {"+ Add Row", [&] { return onTab(0, Find<QPushButton>(u"AddRowButton"_s)); }},
        {"a row's ×", [&] { return onTab(0, Find<QPushButton>(u"RemoveRowButton"_s)); }},
        {"+ New Request", [&] { return Find<QPushButton>(u"newRequestButton"_s); }},
        {"the file list", [&] { return FocusTargetAt(_window.get(), FileEntry(u"post.http"_s)->Centre()); }},
        {"the explorer's ×", [&] { return Find<QPushButton>(u"closeFolderButton"_s); }},
        {"request tab strip", [&] { return tabs->tabBar(); }},
        {"response Body toggle", [&] { return Find<QPushButton>(u"btnShowBody"_s); }},
        {"response Headers toggle", [&] { return Find<QPushButton>(u"btnShowHeaders"_s); }},
        {"response body", [&] { return pressed(u"btnShowBody"_s, Find<QWidget>(u"bodyText"_s)); }},
        {"header list", [&] { return pressed(u"btnShowHeaders"_s, Find<QLabel>(u"headerValue"_s)); }},
        {"name box",
         [&] {
             // TriggerNewFile opens the name box so it can take the focus.
             Explorer()->TriggerNewFile();
             return nameBox;
         }},
    };

    // What each shortcut visibly does, and how the test puts things back.
    struct Shortcut {
        const char* Name;
        Qt::Key Key;
        // Happened tells whether the shortcut took effect, and Undo puts the window back so the
        // next round starts from the same state.
        std::function<bool()> Happened;
        std::function<void()> Undo;
    };
    // Enter is undone by waiting for its send to end, O by closing the picker, and E by hiding the
    // popup. The other shortcuts leave nothing to put back.
    const Shortcut shortcuts[] = {
        {"Enter", Qt::Key_Return, [&] { return _window->CurrentSend() != nullptr; },
         [&] { ASSERT_TRUE(WaitFor([&] { return !Loading(); })); }},
        {"S", Qt::Key_S, [&] { return BodyText() == u"File Saved Successfully."_s; }, [] {}},
        {"N", Qt::Key_N, [&] { return nameBox->hasFocus() && nameBox->text().isEmpty(); }, [] {}},
        {"O", Qt::Key_O, [&] { return WaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }); },
         [&] {
             if (QWidget* picker = QApplication::activeModalWidget())
                 picker->close();
             ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
         }},
        {"L", Qt::Key_L, [&] { return Url()->hasFocus() && Url()->selectedText() == Url()->text(); }, [] {}},
        {"E", Qt::Key_E, [&] { return environments->view()->isVisible(); },
         [&] { environments->hidePopup(); }},
        {"F2", Qt::Key_F2, [&] { return nameBox->hasFocus() && nameBox->selectedText() == u"post.http"_s; }, [] {}},
    };

    // Every shortcut is tried with Control and with Meta in every control: 2 × 7 × 19 = 266
    // rounds.
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
        for (const Shortcut& shortcut : shortcuts) {
            for (const auto& [controlName, prepare] : controls) {
                SCOPED_TRACE(std::string(modifier == Qt::ControlModifier ? "Ctrl+" : "Meta+") + shortcut.Name
                             + " typed in the " + controlName);
                // The window is made active again each round, because a dialog or popup from the
                // last round can take the activation away.
                _window->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
                QWidget* control = prepare();
                ASSERT_TRUE(control);
                control->setFocus(Qt::OtherFocusReason);
                ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == control; }));
                // The request and environment are recorded before the key, so a control that takes
                // the key itself and changes them is caught.
                const auto request = Builder()->GetCurrentRequest();
                const QString environment = environments->currentText();
                // Clearing the response text lets the S check see a fresh save notice.
                Response()->SetText(QString());

                QTest::keyClick(QApplication::focusWidget(), shortcut.Key, modifier);

                // Enter in the name box names a file instead (Escape and Enter are its own).
                const bool expected = !(control == nameBox && shortcut.Key == Qt::Key_Return);
                // Ctrl+Enter in the name box commits a name instead of sending, so there the Enter
                // check must come out false.
                EXPECT_EQ(shortcut.Happened(), expected);
                shortcut.Undo();
                // After Undo, the builder's request and the chosen environment must be as they
                // were before the key.
                EXPECT_EQ(Builder()->GetCurrentRequest(), request) << "the control took the key for itself";
                EXPECT_EQ(environments->currentText(), environment);
            }
        }
    }
}

TEST_F(MainWindowTest, AfterADeleteTheFocusIsInTheListAndSpaceClosesNothing)
{
    QTemporaryDir workspace;
    for (const char* name : {"a.http", "b.http", "c.http", "d.http"})
        WriteBytes(workspace.filePath(QString::fromLatin1(name)), "GET https://h.test\n");
    OpenWorkspace(workspace.path());
    _window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    ClickFile(u"b.http"_s);
    // list is the widget under b.http's entry that took the focus from the click.
    QWidget* list = FocusTargetAt(_window.get(), FileEntry(u"b.http"_s)->Centre());
    ASSERT_EQ(QApplication::focusWidget(), list);

    // Another file, then the one on show; each answered No, then Yes.
    for (const QString& name : {u"c.http"_s, u"b.http"_s}) {
        for (const QString& answer : {u"noButton"_s, u"yesButton"_s}) {
            SCOPED_TRACE(QString(name + u' ' + answer).toStdString());
            // Each round opens the entry's context menu and picks its second action, which brings
            // up the delete question answered here.
            RightClickMenuAt(_window.get(), FileEntry(name)->Centre());
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
            AnswerMessageBox(answer);
            // As a window manager does when a dialog closes.
            _window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
            // After the box closes, the focus must be back in the file list, whichever answer was
            // given.
            ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == list; }))
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
            // The file exists afterwards exactly when the answer was No.
            EXPECT_EQ(QFile::exists(workspace.filePath(name)), answer == u"noButton"_s);

            // Space pressed in the list must leave the workspace open, with mainView still
            // visible.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            EXPECT_TRUE(Find<QWidget>(u"mainView"_s)->isVisible()) << "the workspace was closed";
        }
    }
}

TEST_F(MainWindowTest, RemovingAHeaderRowKeepsTheFocusAmongTheRows)
{
    Quorvel::Core::HttpRequestModel request;
    request.Headers.Set(u"A"_s, u"1"_s);
    request.Headers.Set(u"B"_s, u"2"_s);
    Builder()->LoadRequest(request);
    auto* editor = Find<QWidget>(u"HeadersEditor"_s);
    auto removeButtons = [&] {
        QList<QPushButton*> buttons;
        for (QPushButton* button : editor->findChildren<QPushButton*>(u"RemoveRowButton"_s)) {
            if (button->isVisible())
                buttons.append(button);
        }
        // The visible buttons are sorted by screen position, top first, since findChildren need
        // not return them in row order.
        std::sort(buttons.begin(), buttons.end(),
                  [](QPushButton* a, QPushButton* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        return buttons;
    };
    SettleLayouts();
    // Two headers give three visible × buttons; the third belongs to a further row below them.
    ASSERT_EQ(removeButtons().size(), 3);
    // The focus starts on the first row's ×, given the way a Tab would give it.
    removeButtons()[0]->setFocus(Qt::TabFocusReason);

    // Each Space takes the row whose × has the focus; the focus moves to
    // the × that takes its place, and after the last row to "+ Add Row".
    for (int left = 2; left >= 0; --left) {
        SCOPED_TRACE(left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // SettleLayouts after each press lets the removed row go before the buttons are counted
        // again.
        SettleLayouts();
        ASSERT_EQ(removeButtons().size(), left);
        QWidget* expected = left > 0 ? removeButtons()[0] : Find<QWidget>(u"AddRowButton"_s);
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
    // With every row removed, the request has no headers.
    EXPECT_TRUE(Builder()->GetCurrentRequest().Headers.IsEmpty());
}

TEST_F(MainWindowTest, F2EscapeAndANewNameMakeANewFileAndLeaveTheOtherAlone)
{
    QTemporaryDir workspace;
    const QString earlier = workspace.filePath(u"earlier.http"_s);
    WriteBytes(earlier, "GET https://earlier.test\n");
    OpenWorkspace(workspace.path());
    _window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    ClickFile(u"earlier.http"_s);
    auto* nameBox = Find<QLineEdit>(u"newFileInput"_s);

    // F2 typed into the list opens the name box for renaming, with earlier.http selected; Escape
    // closes it without change.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(WaitFor([&] { return nameBox->hasFocus(); }));
    EXPECT_EQ(nameBox->selectedText(), u"earlier.http"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(nameBox->isVisible());
    // Ctrl+N opens the same box empty for a new file, and typing fresh then Return creates
    // fresh.http from the template.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return nameBox->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), u"fresh"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    const QString fresh = workspace.filePath(u"fresh.http"_s);
    // earlier.http keeps its bytes, so neither the cancelled rename nor the new file touched it,
    // and the new file is current.
    EXPECT_EQ(ReadBytes(fresh), HttpFileParser::NewFileTemplate(u"fresh.http"_s).toUtf8());
    EXPECT_EQ(ReadBytes(earlier), QByteArray("GET https://earlier.test\n"));
    EXPECT_EQ(_window->CurrentFilePath(), fresh);
}

namespace {

// Relative luminance of an sRGB colour: each channel is scaled to 0–1, linearised and weighted.
// White gives 0.2126 + 0.7152 + 0.0722 = 1 and black gives 0.
double Luminance(const QColor& colour)
{
    auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

// The contrast ratio of two colours, from 1 for equal colours up to 21 for black against white,
// which is (1 + 0.05) / (0 + 0.05).
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixels around a control whose colour the focus changed with a
// contrast of at least 3:1, the least that can be seen on any background.
int SeenFocusPixels(const QImage& before, const QImage& after, const QRect& area)
{
    int seen = 0;
    // area's bounds are inclusive, so each pixel from its top-left to its bottom-right is compared
    // once; both images must cover it.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            seen += Contrast(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0 ? 1 : 0;
    return seen;
}

} // namespace

TEST_F(MainWindowTest, TabFollowsTheReadingOrderAndEveryStopShowsItsFocus)
{
    TestHttpServer server;
    server.Respond(OkJson);
    QTemporaryDir workspace;
    // A single environment is enough to make the environment selector visible, so it becomes a tab
    // stop.
    WriteBytes(workspace.filePath(u"env.json"_s), "{\"dev\": {}}");
    WriteBytes(workspace.filePath(u"a.http"_s),
               (u"POST "_s + server.Url() + u"\nAccept: */*\nX-Id: 1\n\n{}\n"_s).toUtf8());
    OpenWorkspace(workspace.path());
    _window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_window.get()));
    ClickFile(u"a.http"_s);
    // Ctrl+Return sends a.http, so the response toggles and body exist and can take the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !Loading() && StatusText() == u"200 OK"_s; }));

    QWidget* list = FocusTargetAt(_window.get(), FileEntry(u"a.http"_s)->Centre());
    ASSERT_EQ(QApplication::focusWidget(), list);
    auto* editor = Find<QWidget>(u"HeadersEditor"_s);
    QList<QWidget*> rowStops;
    // Accept, X-Id and a trailing empty row give three rows of key, value and ×: nine stops.
    for (QWidget* row : editor->findChildren<QWidget*>(u"KeyValueRow"_s)) {
        rowStops << row->findChild<QWidget*>(u"KeyInput"_s) << row->findChild<QWidget*>(u"ValueInput"_s)
                 << row->findChild<QWidget*>(u"RemoveRowButton"_s);
    }
    ASSERT_EQ(rowStops.size(), 9);
    // The expected order runs down the explorer, then along the builder's top line from left to
    // right, then the tab strip, the header rows, the add-row button, the response toggles and
    // body, and wraps back to the list.
    const QList<QWidget*> order = QList<QWidget*>{list, Find<QWidget>(u"newRequestButton"_s),
                                                  Find<QWidget>(u"closeFolderButton"_s), Builder()->EnvironmentSelector,
                                                  Find<QWidget>(u"MethodCombo"_s), Url(), SendButton(),
                                                  Find<QTabWidget>(u"RequestTabs"_s)->tabBar()}
        + rowStops
        + QList<QWidget*>{Find<QWidget>(u"AddRowButton"_s), Find<QWidget>(u"btnShowBody"_s),
                          Find<QWidget>(u"btnShowHeaders"_s), Find<QWidget>(u"bodyText"_s), list};

    auto name = [](QWidget* widget) {
        return widget ? (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName()).toStdString()
                      : std::string("none");
    };
    // Each stop shows a frame that was not there before, of at least a
    // pixel all round, in a colour 3:1 from what it covers.
    auto tabTo = [&](QWidget* stop) {
        SettleLayouts();
        const QImage before = _window->grab().toImage();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), stop) << name(QApplication::focusWidget());
        SettleLayouts();
        const QImage after = _window->grab().toImage();
        // The compared area is the stop grown by three pixels on each side and cut to the window.
        // A one-pixel frame round the stop changes about 2 × (width + height) pixels, which is the
        // least accepted.
        const QRect area = QRect(stop->mapTo(_window.get(), QPoint()), stop->size()).adjusted(-3, -3, 3, 3)
                               .intersected(after.rect());
        EXPECT_GE(SeenFocusPixels(before, after, area), 2 * (stop->width() + stop->height()))
            << "the focus frame cannot be seen";
    };
    // Tab moves through each stop from the list round to the list again. Shift+Backtab then walks
    // the same order backwards to the first stop.
    for (qsizetype i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(name(order[i]));
        tabTo(order[i]);
    }
    for (qsizetype i = order.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), order[i]) << name(order[i]) << " " << name(QApplication::focusWidget());
    }

    // With the Body tab shown, the tab strip leads to the content type and the body.
    QTabBar* strip = Find<QTabWidget>(u"RequestTabs"_s)->tabBar();
    // Right on the focused strip switches to the Body tab. From then on, Tab from the strip
    // reaches the content-type list and then the body editor.
    strip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_EQ(strip->currentIndex(), 1);
    for (QWidget* stop : {Find<QWidget>(u"ContentTypeCombo"_s), Find<QWidget>(u"BodyEditor"_s)}) {
        SCOPED_TRACE(name(stop));
        tabTo(stop);
    }
    // Backtab from the body editor goes back to the content-type list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>(u"ContentTypeCombo"_s));
}

TEST_F(MainWindowTest, ANarrowOrLowWindowClipsItsControlsAndNeverLaysOneOverAnother)
{
    QTemporaryDir workspace;
    WriteBytes(workspace.filePath(u"env.json"_s), "{\"dev\": {}}");
    WriteBytes(workspace.filePath(u"a.http"_s), "POST https://h.test\nAccept: */*\n\n{}\n");
    OpenWorkspace(workspace.path());
    ClickFile(u"a.http"_s);
    // A network error notice gives the response view text, so its body is laid out and checked
    // too.
    Response()->SetText(u"Network Error: a notice"_s);

    // Where a control can be seen: its rectangle, cut by each of its parents'.
    auto shown = [&](QWidget* control) {
        QRect rect(control->mapTo(_window.get(), QPoint()), control->size());
        for (QWidget* parent = control->parentWidget(); parent && parent != _window.get(); parent = parent->parentWidget())
            rect &= QRect(parent->mapTo(_window.get(), QPoint()), parent->size());
        return rect & _window->rect();
    };
    const QStringList explorerControls = {u"folderNameText"_s, u"closeFolderButton"_s, u"newRequestButton"_s,
                                          u"fileList"_s};
    // The tab strip has no object name of its own, so it gets one here to be found with the other
    // controls.
    Find<QTabWidget>(u"RequestTabs"_s)->tabBar()->setObjectName(u"tabStrip"_s);
    const QStringList rightControls = {u"EnvironmentSelector"_s, u"MethodCombo"_s, u"UrlInput"_s, u"SendButton"_s,
                                       u"tabStrip"_s, u"KeyInput"_s, u"ValueInput"_s, u"RemoveRowButton"_s,
                                       u"AddRowButton"_s, u"bodyText"_s};
    // The least a layout gives a control: its own minimum, or else the one its style asks for.
    auto least = [](QWidget* control) {
        const QSize set = control->minimumSize();
        const QSize hint = control->minimumSizeHint();
        return QSize(set.width() > 0 ? set.width() : hint.width(), set.height() > 0 ? set.height() : hint.height());
    };

    // From a roomy size down to 300×200, the window must take each size exactly. column is the
    // 250-pixel strip on the left that the builder's controls must keep clear of.
    for (const QSize size : {QSize(1100, 800), QSize(600, 800), QSize(400, 300), QSize(300, 200)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        _window->resize(size);
        SettleLayouts();
        ASSERT_EQ(_window->size(), size);
        const QRect column(0, 0, 250, size.height());

        QList<std::pair<QString, QWidget*>> controls;
        // Only visible controls are collected. One name can match several widgets, such as one
        // KeyInput per row.
        for (const QString& name : explorerControls + rightControls) {
            for (QWidget* control : _window->findChildren<QWidget*>(name)) {
                if (control->isVisible())
                    controls.append({name, control});
            }
        }
        for (const auto& [name, control] : controls) {
            SCOPED_TRACE(name.toStdString());
            // Explorer controls are only checked for overlap; the size and column checks apply to
            // the builder and response controls.
            if (!rightControls.contains(name))
                continue;
            // Laid out no smaller than it needs: what does not fit is cut off.
            EXPECT_GE(control->width(), least(control).width());
            EXPECT_GE(control->height(), least(control).height());
            EXPECT_FALSE(shown(control).intersects(column)) << "drawn over the explorer";
        }
        // No two visible controls, explorer ones included, may overlap where they can be seen.
        for (qsizetype i = 0; i < controls.size(); ++i)
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(shown(controls[i].second).intersects(shown(controls[j].second)))
                    << controls[i].first.toStdString() << " and " << controls[j].first.toStdString() << " overlap";
    }
    // After the smallest size, the URL box still keeps at least 100 pixels.
    EXPECT_GE(Url()->width(), 100) << "the URL box keeps room for an address";
}
