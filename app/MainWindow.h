#pragma once

#include "CancellationTokenSource.h"
#include "EnvironmentManager.h"
#include "HttpRequestModel.h"

#include <QFuture>
#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

namespace Quorvel::UI {
class FileExplorerView;
class RequestBuilderView;
class ResponseView;
} // namespace Quorvel::UI

namespace Quorvel {

// The program's one window: the workspace on the left, the request builder
// above the response on the right. The views raise events; this class decides.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();

    // Starts one send and returns at once; the response is shown when it arrives.
    void ExecuteRequest(const Core::HttpRequestModel& request);
    void CancelRequest();

    const std::optional<QString>& CurrentFilePath() const { return _currentFilePath; }
    // The cancellation source of the newest send still running, if any.
    const std::shared_ptr<Core::CancellationTokenSource>& CurrentSend() const { return _cts; }

    // The release feed, fixed when the program is built.
    static const QString UpdateFeedUrl;
    // Checks the feed once and applies a newer release, ending the process,
    // unless the builder holds unsaved edits: the release then waits in the
    // install for the next start. Every failure is dropped without a trace.
    // Returns at once.
    void CheckForUpdates(const QString& feedUrl = UpdateFeedUrl);
    // Whether the builder shows a request other than the one last loaded,
    // saved or cleared, which a restart would lose.
    bool HasUnsavedEdits() const;
    // The check started when the window opened; it ends quietly either way.
    const QFuture<void>& UpdateCheck() const { return _updateCheck; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab goes through the views in reading order: explorer, builder, response.
    bool focusNextPrevChild(bool next) override;

private:
    void BuildLayout();
    void OnWindowKeyDown(QKeyEvent* event);
    void EndSend(const std::shared_ptr<Core::CancellationTokenSource>& source);
    void RememberSavedRequest();

    void LoadWorkspace(const QString& folder);
    void ClosedWorkspace();
    void LoadFile(const QString& path);
    void SaveCurrentFile();
    void ConfirmAndDeleteFile(const QString& path);

    UI::ResponseView* _responseView = nullptr;
    UI::RequestBuilderView* _requestBuilder = nullptr;
    UI::FileExplorerView* _fileExplorer = nullptr;
    std::optional<QString> _currentFilePath;
    // The builder's request when it last matched its file, or was cleared.
    Core::HttpRequestModel _savedRequest;
    Core::EnvironmentManager _envManager;
    std::shared_ptr<Core::CancellationTokenSource> _cts;
    bool _opened = false;
    QFuture<void> _updateCheck;
};

} // namespace Quorvel
