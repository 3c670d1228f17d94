/*
 * Wires the file explorer, request builder and response view into the window and acts on their
 * signals: sending and cancelling requests, and loading, saving, renaming, deleting and closing
 * files and workspaces. Two pieces of state tie it together: _savedRequest, the baseline that
 * HasUnsavedEdits compares by serialized text, and _cts, the newest send's cancellation source.
 * Key presses take two routes into OnWindowKeyDown: an application-wide event filter takes a fixed
 * set of shortcuts before any control sees them, and keyPressEvent takes the keys that bubble up
 * unhandled. The update check starts once, on the first show.
 */
#include "MainWindow.h"

#include "ClippingHost.h"
#include "FileExplorerView.h"
#include "HttpFileParser.h"
#include "HttpService.h"
#include "MessageBox.h"
#include "RequestBuilderView.h"
#include "ResponseView.h"
#include "TextFile.h"
#include "UpdateExe.h"
#include "UpdateManager.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvel {

using Core::CancellationTokenSource;
using Core::HttpFileParser;
using Core::HttpRequestModel;
using Core::HttpResponseModel;
using Core::HttpService;
using Core::TextFile;
using Tesslark::UI::MessageBox;
using Tesslark::UI::MessageBoxResult;

namespace {

QString MessageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// A file that is already gone counts as deleted.
void DeleteFile(const QString& path)
{
    // Checking first means a missing file returns quietly instead of failing in remove().
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    // Every caller catches std::exception and shows this message in the response view.
    if (!file.remove())
        throw std::runtime_error(QStringLiteral("Cannot delete '%1': %2").arg(path, file.errorString()).toStdString());
}

// The shortcuts that no control may take for itself.
bool PrecedesControls(const QKeyEvent* event)
{
    // F2 counts with or without modifiers.
    if (event->key() == Qt::Key_F2)
        return true;
    // Any mask test, so Ctrl+Shift+S still matches; Enter is absent here, so Ctrl+Enter reaches
    // the focused control first.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    switch (event->key()) {
    case Qt::Key_S:
    case Qt::Key_N:
    case Qt::Key_O:
    case Qt::Key_L:
    case Qt::Key_E:
        return true;
    default:
        return false;
    }
}

void FillBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Without auto-fill, a plain QWidget or QFrame does not paint its Window color, and the
    // palette change would not show.
    widget->setAutoFillBackground(true);
}

} // namespace

const QString MainWindow::UpdateFeedUrl = QStringLiteral(QUORVEL_UPDATE_FEED_URL);

MainWindow::MainWindow()
{
    setWindowTitle(u"Quorvel"_s);
    setWindowIcon(QIcon(u":/Assets/icon.ico"_s));
    resize(1100, 800);

    _requestBuilder = new UI::RequestBuilderView();
    _responseView = new UI::ResponseView();
    _fileExplorer = new UI::FileExplorerView();

    connect(_requestBuilder, &UI::RequestBuilderView::OnSendRequested, this, &MainWindow::ExecuteRequest);
    connect(_requestBuilder, &UI::RequestBuilderView::OnCancelRequested, this, &MainWindow::CancelRequest);
    connect(_fileExplorer, &UI::FileExplorerView::OnFileSelected, this, &MainWindow::LoadFile);
    connect(_fileExplorer, &UI::FileExplorerView::OnFolderSelected, this, &MainWindow::LoadWorkspace);
    connect(_fileExplorer, &UI::FileExplorerView::OnFileDeleted, this, &MainWindow::ConfirmAndDeleteFile);
    connect(_fileExplorer, &UI::FileExplorerView::OnFileRenamed, this, [this](const QString& path) { LoadFile(path); });
    connect(_fileExplorer, &UI::FileExplorerView::OnFolderClosed, this, &MainWindow::ClosedWorkspace);

    BuildLayout();
    // Installed on the application, so the filter sees events for every object in every window;
    // eventFilter narrows them to this window.
    qApp->installEventFilter(this);
    // The empty builder is the first baseline, so a fresh window has no unsaved edits.
    RememberSavedRequest();
}

void MainWindow::BuildLayout()
{
    // Left column: the workspace on a dark surface. Palettes rather than style
    // sheets: a style sheet here would restyle every view inside it.
    auto* explorerColumn = new QFrame();
    FillBackground(explorerColumn, QColor(0x1E, 0x1E, 0x1E));
    explorerColumn->setFixedWidth(250);
    auto* explorerLayout = new QVBoxLayout(explorerColumn);
    explorerLayout->setContentsMargins(0, 0, 0, 0);
    explorerLayout->addWidget(_fileExplorer);

    // Top right: the request builder, as tall as it needs.
    auto* builderBorder = new QFrame();
    // Maximum keeps the builder at its size hint, so extra height goes to row 1, the response.
    builderBorder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* builderLayout = new QVBoxLayout(builderBorder);
    builderLayout->setContentsMargins(10, 10, 10, 10);
    builderLayout->addWidget(_requestBuilder);

    // Below it: the response, under a light gray line.
    auto* responseLine = new QWidget();
    responseLine->setFixedHeight(1);
    FillBackground(responseLine, QColor(0xD3, 0xD3, 0xD3));
    auto* responseBorder = new QFrame();
    auto* responseLayout = new QVBoxLayout(responseBorder);
    responseLayout->setContentsMargins(0, 0, 0, 0);
    responseLayout->setSpacing(0);
    responseLayout->addWidget(responseLine);
    responseLayout->addWidget(_responseView);

    auto* rightColumn = new QWidget();
    auto* rightLayout = new QGridLayout(rightColumn);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(builderBorder, 0, 0);
    rightLayout->addWidget(responseBorder, 1, 0);
    rightLayout->setRowStretch(1, 1);

    // A window narrower or lower than the right-hand column needs cuts the
    // column off at its edges rather than squeezing its controls together.
    auto* content = new QWidget();
    auto* columns = new QGridLayout(content);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(explorerColumn, 0, 0);
    columns->addWidget(new UI::ClippingHost(rightColumn), 0, 1);
    columns->setColumnStretch(1, 1);
    setCentralWidget(content);
    // The window can be made as small as the user likes; what does not fit is cut off.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
}

void MainWindow::ExecuteRequest(const HttpRequestModel& request)
{
    _requestBuilder->SetLoading(true);
    auto source = std::make_shared<CancellationTokenSource>();
    // Overwrites any earlier source; the older send keeps its own through the lambda's capture,
    // but CancelRequest can then reach only this one.
    _cts = source;
    try {
        // Read after entering the loading state, as the user sees it now.
        const QString environment = _requestBuilder->EnvironmentSelector->currentText();
        const HttpRequestModel substituted = _envManager.ApplyVariables(request, environment);
        HttpService service;
        service.SendRequestAsync(substituted, source->Token())
            .then(this, [this, source](const HttpResponseModel& response) {
                // The guard ends the send even if showing the response throws.
                const auto cleanup = qScopeGuard([&] { EndSend(source); });
                if (response.ErrorMessage)
                    _responseView->SetText(*response.ErrorMessage);
                else
                    _responseView->SetResponse(response);
            });
    } catch (...) {
        // Anything thrown before the continuation is attached, such as by variable substitution,
        // would leave the builder loading forever; end the send, then let the exception reach the
        // caller.
        EndSend(source);
        throw;
    }
}

void MainWindow::EndSend(const std::shared_ptr<CancellationTokenSource>& source)
{
    _requestBuilder->SetLoading(false);
    // A later send may have taken the slot; its source stays.
    if (_cts == source)
        _cts.reset();
}

void MainWindow::CancelRequest()
{
    // No send running: nothing to cancel.
    if (_cts)
        _cts->Cancel();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // exchange returns the old value, so only the first show starts a check; later shows after
    // hiding do not.
    if (!std::exchange(_opened, true))
        CheckForUpdates();
}

void MainWindow::CheckForUpdates(const QString& feedUrl)
{
    using Update::UpdateExe;
    using Update::UpdateInfo;
    using Update::UpdateManager;
    // Every step's failure ends the check here, without a trace.
    try {
        // A throw here or while chaining lands in the catch below, leaving _updateCheck as a
        // finished future.
        auto manager = std::make_shared<UpdateManager>(UpdateManager::CreateSimpleSource(feedUrl));
        const auto downloadAndApply = [this, manager](const std::optional<UpdateInfo>& info) {
            // No newer release: an already finished future, so the chain ends here.
            if (!info)
                return QtFuture::makeReadyFuture();
            return manager->DownloadUpdatesAsync(*info)
                .then(this,
                      [this, manager, release = info->TargetFullRelease] {
                          // A restart would lose them: the start hook applies the
                          // downloaded release at the next start instead.
                          if (HasUnsavedEdits())
                              return QtFuture::makeReadyFuture();
                          const Update::VelopackLocator& locator = *manager->Locator();
                          return UpdateExe::ApplyAsync(locator, release, false, locator.ProcessId, true, {})
                              .then(this, [this](std::int64_t updater) {
                                  // Edited while the updater checked the package.
                                  if (HasUnsavedEdits()) {
                                      UpdateExe::CallOff(updater);
                                      return;
                                  }
                                  // The updater waits for this process to end.
                                  std::fflush(nullptr);
                                  // _Exit runs no destructors or exit handlers, hence the flush of
                                  // every output stream just before it.
                                  std::_Exit(0);
                              });
                      })
                .unwrap();
        };
        // unwrap flattens the nested futures into one; the empty failure handler swallows every
        // error, so _updateCheck never finishes with an exception.
        _updateCheck = manager->CheckForUpdatesAsync().then(this, downloadAndApply).unwrap().onFailed(this, [] {});
    } catch (const std::exception&) {
        _updateCheck = QtFuture::makeReadyFuture();
    }
}

bool MainWindow::HasUnsavedEdits() const
{
    // Serialized text is compared, so two requests that serialize alike count as unchanged.
    return HttpFileParser::Serialize(_requestBuilder->GetCurrentRequest()) != HttpFileParser::Serialize(_savedRequest);
}

void MainWindow::RememberSavedRequest()
{
    _savedRequest = _requestBuilder->GetCurrentRequest();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    OnWindowKeyDown(event);
    // OnWindowKeyDown marks the event accepted only when it handled it.
    if (!event->isAccepted())
        QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // These shortcuts come first, whichever control has the focus:
    // lists take any key that carries text for their type-ahead search, text
    // boxes take Meta+letters as text and, on X11 desktops, Ctrl+E as "end of
    // line". Enter is left to the controls that give it a meaning of their
    // own (the URL box, the name box, the body editor) and bubbles up from
    // the others.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only widgets inside this window: dialogs keep their keys, and the window's own presses
        // go to keyPressEvent. Returning true keeps the event from the control.
        if (PrecedesControls(key) && widget && widget != this && widget->window() == this) {
            OnWindowKeyDown(key);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::focusNextPrevChild(bool next)
{
    QList<QWidget*> stops;
    for (QWidget* stop : _fileExplorer->FocusOrder() + _requestBuilder->FocusOrder() + _responseView->FocusOrder()) {
        // Hidden, disabled or not Tab-focusable stops are skipped, so Tab never lands where focus
        // cannot go.
        if (stop->isVisible() && stop->isEnabled() && (stop->focusPolicy() & Qt::TabFocus))
            stops.append(stop);
    }
    QWidget* focused = focusWidget();
    const auto current = std::find_if(stops.cbegin(), stops.cend(),
        [focused](QWidget* stop) { return stop == focused || stop->isAncestorOf(focused); });
    if (current == stops.cend())
        return QMainWindow::focusNextPrevChild(next);
    const qsizetype count = stops.size();
    // Wraps at both ends, adding count - 1 instead of subtracting 1 to stay non-negative: with 5
    // stops, next from index 4 gives (4 + 1) % 5 = 0 and back from 0 gives (0 + 4) % 5 = 4.
    const qsizetype index = (current - stops.cbegin() + (next ? 1 : count - 1)) % count;
    stops.at(index)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MainWindow::OnWindowKeyDown(QKeyEvent* event)
{
    bool handled = false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
        handled = true;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Ctrl+Enter sends what the builder shows now, through the same path as the Send
            // button.
            ExecuteRequest(_requestBuilder->GetCurrentRequest());
            break;
        case Qt::Key_S:
            SaveCurrentFile();
            break;
        case Qt::Key_N:
            _fileExplorer->TriggerNewFile();
            break;
        case Qt::Key_O:
            _fileExplorer->TriggerOpenFolder();
            break;
        case Qt::Key_L:
            _requestBuilder->UrlInput->setFocus(Qt::ShortcutFocusReason);
            _requestBuilder->UrlInput->selectAll();
            break;
        case Qt::Key_E:
            _requestBuilder->FocusEnvironment();
            break;
        default:
            // Any other Ctrl or Meta chord stays unhandled and goes on to the base class.
            handled = false;
        }
    }
    if (event->key() == Qt::Key_F2) {
        const std::optional<QString>& selected = _fileExplorer->SelectedFilePath;
        if (selected && !selected->isEmpty())
            _fileExplorer->StartRename(*selected);
        // F2 is handled even with no file selected, so it is taken from the control either way.
        handled = true;
    }
    // keyPressEvent uses this flag to pass unhandled keys on.
    event->setAccepted(handled);
}

void MainWindow::LoadWorkspace(const QString& folder)
{
    _envManager.Load(folder);
    _requestBuilder->SetEnvironments(_envManager.Environments.Keys());
    _requestBuilder->Clear();
    _responseView->SetText(QString());
    _currentFilePath.reset();
    // The cleared builder is the new baseline; no file is current, so Ctrl+S does nothing until
    // one is loaded.
    RememberSavedRequest();
}

void MainWindow::ClosedWorkspace()
{
    _requestBuilder->Clear();
    _requestBuilder->SetEnvironments({});
    _responseView->Reset();
    _currentFilePath.reset();
    RememberSavedRequest();
}

void MainWindow::LoadFile(const QString& path)
{
    try {
        _fileExplorer->SelectedFilePath = path;
        // Selection and list change before parsing, so after a failure the file still shows
        // selected while no file is current.
        _fileExplorer->RefreshFileList();
        const HttpRequestModel request = HttpFileParser::Parse(TextFile::Read(path));
        _requestBuilder->LoadRequest(request);
        _currentFilePath = path;
        // The parsed request becomes the baseline; HasUnsavedEdits compares serialized forms, so a
        // builder that reads it back differently but serializes alike stays unchanged.
        _savedRequest = request;
    } catch (const std::exception& error) {
        // The builder may now hold a partly loaded request: saving it over
        // either file would lose that file's content.
        _currentFilePath.reset();
        _responseView->SetText(u"Error loading file: "_s + MessageOf(error));
    }
}

void MainWindow::SaveCurrentFile()
{
    // No current file: saving is a no-op, with no message.
    if (!_currentFilePath || _currentFilePath->isEmpty())
        return;
    try {
        const HttpRequestModel request = _requestBuilder->GetCurrentRequest();
        TextFile::Write(*_currentFilePath, HttpFileParser::Serialize(request));
        // The baseline moves only once the write has succeeded, so a failed save leaves the edits
        // unsaved.
        _savedRequest = request;
        _responseView->SetText(u"File Saved Successfully."_s);
    } catch (const std::exception& error) {
        _responseView->SetText(u"Error saving file: "_s + MessageOf(error));
    }
}

void MainWindow::ConfirmAndDeleteFile(const QString& path)
{
    const QString question = u"Are you sure you want to delete '"_s + QFileInfo(path).fileName()
        + u"'?\nThis action cannot be undone."_s;
    MessageBox::Show(this, u"Confirm Delete"_s, question, 1)
        .then(this, [this, path](MessageBoxResult answer) {
            // Any answer but Yes leaves the file alone.
            if (answer != MessageBoxResult::Yes)
                return;
            try {
                DeleteFile(path);
                _fileExplorer->RefreshFileList();
                // The deleted file was loaded: clear the builder so a later Ctrl+S cannot write it
                // back.
                if (_currentFilePath && *_currentFilePath == path) {
                    _requestBuilder->Clear();
                    _currentFilePath.reset();
                    RememberSavedRequest();
                }
            } catch (const std::exception& error) {
                _responseView->SetText(u"Error deleting: "_s + MessageOf(error));
            }
        });
}

} // namespace Quorvel
