#pragma once

#include "RequestFileListing.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Quorvel::UI {

class FileListModel;
class FileListView;

// The workspace column: picks a folder, lists its .http files, creates new
// request files and renames them. It loads, saves and deletes nothing itself;
// it tells the main window through its On... signals.
class FileExplorerView : public QWidget {
    Q_OBJECT

public:
    explicit FileExplorerView(QWidget* parent = nullptr);

    // The file the list shows as selected (exact path match); the main window
    // sets it and then rebuilds the list.
    std::optional<QString> SelectedFilePath;

    // Rebuilds the list from the folder; throws std::runtime_error when the
    // folder cannot be listed.
    void RefreshFileList();
    void StartRename(const QString& path);
    void TriggerNewFile();
    // Opens the folder picker and returns before a folder is chosen.
    void TriggerOpenFolder();

    // The controls that Tab visits, in order: the list, then the buttons.
    QList<QWidget*> FocusOrder() const;

signals:
    void OnFileSelected(const QString& path);
    void OnFolderSelected(const QString& folderPath);
    void OnFolderClosed();
    void OnFileDeleted(const QString& path);
    void OnFileRenamed(const QString& newPath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnOpenFolderClick();
    void SetFolder(const QString& path);
    void CloseFolder();
    void ShowNewFileParams();
    void EndRenameMode();
    bool OnNewFileKeyDown(QKeyEvent* event);
    void CommitNewFile();
    void RequestDelete(const QString& path);

    void ShowFileMenu(const QString& path, const QPoint& globalPosition);
    void ShowNameBox(const QString& text);
    // Where the keyboard focus goes when the name box closes: back where it
    // was, or to the list when it came from the explorer itself.
    void RestoreFocusAfterNameBox();
    QString TargetPath(const QString& name) const;
    void ShowNameClash(const QString& target);

    static QString JoinPath(const QString& folder, const QString& name);

    std::optional<QString> _folderPath;
    QWidget* _emptyState;
    QPushButton* _openFolderButton;
    QPushButton* _closeFolderButton;
    QPushButton* _newRequestButton;
    QWidget* _mainView;
    QLabel* _folderNameText;
    RequestFileListing _listing;
    FileListModel* _fileModel;
    FileListView* _fileList;
    QWidget* _nameRow;
    QLineEdit* _newFileInput;
    std::optional<QString> _renameSourcePath;
    bool _isRenaming = false;
    QPointer<QWidget> _focusBeforeNameBox;
};

} // namespace Quorvel::UI
