#include "FileExplorerView.h"

#include "Fail.h"
#include "FileContextMenu.h"
#include "FileListModel.h"
#include "FileListView.h"
#include "FileMover.h"
#include "HttpFileParser.h"
#include "MessageBox.h"
#include "RequestFileListing.h"
#include "TextFile.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFuture>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Quorvel::Core::FileMover;
using Quorvel::Core::HttpFileParser;
using Quorvel::Core::TextFile;
using Tesslark::UI::MessageBox;

namespace Quorvel::UI {

namespace {

const QString RequestExtension = u".http"_s;

// Qt's folder picker keeps its history, last folder and view in a settings
// file shared by every Qt program. This program keeps no settings between
// runs, so that file is given a place that cannot be written or read.
void KeepNoPickerSettings()
{
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, u"/dev/null"_s);
}

bool IsNameBoxKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

} // namespace

FileExplorerView::FileExplorerView(QWidget* parent)
    : QWidget(parent)
{
    // Root: the dark surface behind both panels.
    setAutoFillBackground(true);
    QPalette rootPalette = palette();
    rootPalette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    setPalette(rootPalette);

    // Idle panel, shown while no folder is open.
    _emptyState = new QWidget(this);
    _emptyState->setObjectName(u"emptyState"_s);
    auto* folderIcon = new QLabel(u"📂"_s, _emptyState);
    folderIcon->setStyleSheet(u"font-size: 24px;"_s);
    auto* noFolderText = new QLabel(u"No Folder Open"_s, _emptyState);
    noFolderText->setStyleSheet(u"color: #FFFFFF; font-weight: bold;"_s);
    auto* hintText = new QLabel(u"Open a folder to start"_s, _emptyState);
    hintText->setStyleSheet(u"color: #808080; font-size: 12px;"_s);
    _openFolderButton = new QPushButton(u"Open Folder"_s, _emptyState);
    _openFolderButton->setObjectName(u"openFolderButton"_s);
    connect(_openFolderButton, &QPushButton::clicked, this, &FileExplorerView::OnOpenFolderClick);

    // Header: folder name, close button and "+ New Request".
    _mainView = new QWidget(this);
    _mainView->setObjectName(u"mainView"_s);
    _mainView->hide();
    _folderNameText = new QLabel(_mainView);
    _folderNameText->setObjectName(u"folderNameText"_s);
    _folderNameText->setTextFormat(Qt::PlainText);
    _folderNameText->setStyleSheet(u"color: #FFFFFF; font-weight: bold;"_s);
    _closeFolderButton = new QPushButton(u"×"_s, _mainView);
    _closeFolderButton->setObjectName(u"closeFolderButton"_s);
    _closeFolderButton->setStyleSheet(u"QPushButton { background-color: #00FFFFFF; color: #808080; border: none; padding: 2px 8px; }"
                                      "QPushButton:focus { border: 2px solid #FFFFFF; padding: 0px 6px; }"_s);
    connect(_closeFolderButton, &QPushButton::clicked, this, &FileExplorerView::CloseFolder);
    _newRequestButton = new QPushButton(u"+ New Request"_s, _mainView);
    _newRequestButton->setObjectName(u"newRequestButton"_s);
    connect(_newRequestButton, &QPushButton::clicked, this, &FileExplorerView::ShowNewFileParams);

    // Name box for a new file or a rename; Enter, Escape and focus loss are
    // handled in eventFilter. Its row, margins and all, shows only with it.
    _nameRow = new QWidget(_mainView);
    _nameRow->hide();
    _newFileInput = new QLineEdit(_nameRow);
    _newFileInput->setObjectName(u"newFileInput"_s);
    _newFileInput->setPlaceholderText(u"filename (e.g. login)"_s);
    _newFileInput->hide();
    _newFileInput->installEventFilter(this);

    // File list: a view over the folder's request files.
    _fileModel = new FileListModel(this);
    _fileList = new FileListView(_mainView);
    _fileList->setObjectName(u"fileList"_s);
    _fileList->setModel(_fileModel);
    connect(_fileList, &FileListView::OnEntryOpened, this,
            [this](const QModelIndex& index) { emit OnFileSelected(_fileModel->PathAt(index.row())); });
    connect(_fileList, &FileListView::OnEntryMenuRequested, this,
            [this](const QModelIndex& index, const QPoint& position) {
                ShowFileMenu(_fileModel->PathAt(index.row()), position);
            });

    // Layouts.
    auto* emptyLayout = new QVBoxLayout(_emptyState);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    for (QWidget* child : std::initializer_list<QWidget*>{folderIcon, noFolderText, hintText, _openFolderButton})
        emptyLayout->addWidget(child, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);

    auto* titleRow = new QGridLayout();
    titleRow->addWidget(_folderNameText, 0, 0, Qt::AlignVCenter);
    titleRow->addWidget(_closeFolderButton, 0, 1);
    titleRow->setColumnStretch(0, 1);
    auto* header = new QVBoxLayout();
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(0);
    header->addLayout(titleRow);
    header->addSpacing(10);
    header->addWidget(_newRequestButton);
    auto* nameRow = new QVBoxLayout(_nameRow);
    nameRow->setContentsMargins(10, 0, 10, 10);
    nameRow->addWidget(_newFileInput);
    auto* mainLayout = new QGridLayout(_mainView);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addLayout(header, 0, 0);
    mainLayout->addWidget(_nameRow, 1, 0);
    mainLayout->addWidget(_fileList, 2, 0);
    mainLayout->setRowStretch(2, 1);

    auto* rootLayout = new QGridLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(_emptyState, 0, 0);
    rootLayout->addWidget(_mainView, 0, 0);
}

QList<QWidget*> FileExplorerView::FocusOrder() const
{
    // "+ New Request" before the "×" that closes the whole workspace.
    return {_openFolderButton, _fileList, _newRequestButton, _newFileInput, _closeFolderButton};
}

void FileExplorerView::TriggerOpenFolder()
{
    OnOpenFolderClick();
}

void FileExplorerView::TriggerNewFile()
{
    ShowNewFileParams();
}

void FileExplorerView::OnOpenFolderClick()
{
    // A non-native picker: it looks the same everywhere and can be driven in tests.
    KeepNoPickerSettings();
    auto* picker = new QFileDialog(this, u"Select Workspace Folder"_s);
    picker->setObjectName(u"folderPicker"_s);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::Directory);
    picker->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    picker->setWindowModality(Qt::WindowModal);

    auto chosen = std::make_shared<QPromise<QStringList>>();
    chosen->start();
    connect(picker, &QFileDialog::finished, picker, [picker, chosen](int result) {
        chosen->addResult(result == QDialog::Accepted ? picker->selectedFiles() : QStringList());
        chosen->finish();
    });
    chosen->future().then(this, [this](const QStringList& folders) {
        if (folders.isEmpty())
            return;
        const QString folder = folders.first();
        // A folder that cannot be listed is refused before anything changes.
        try {
            RequestFileListing::CheckReadable(folder);
            SetFolder(folder);
        } catch (const std::exception& error) {
            MessageBox::Show(this, u"Error"_s, QString::fromStdString(error.what()), 0);
            return;
        }
        emit OnFolderSelected(*_folderPath);
    });
    picker->open();
}

void FileExplorerView::SetFolder(const QString& path)
{
    _folderPath = path;

    // The last component names the folder; a root has none and shows whole.
    const QString cleanPath = QDir::cleanPath(path);
    QString name = QFileInfo(cleanPath).fileName();
    if (name.isEmpty())
        name = cleanPath;
    _folderNameText->setText(name.toUpper());

    _emptyState->hide();
    _mainView->show();
    RefreshFileList();
}

void FileExplorerView::CloseFolder()
{
    _folderPath.reset();
    SelectedFilePath.reset();
    _mainView->hide();
    _emptyState->show();
    emit OnFolderClosed();
}

void FileExplorerView::RefreshFileList()
{
    const auto update = [this] {
        _fileList->KeepingTopEntry([this] { _fileModel->SetFiles(_listing.Paths(), SelectedFilePath); });
    };
    bool changed = false;
    try {
        changed = _folderPath && !_folderPath->isEmpty() ? _listing.Read(*_folderPath) : _listing.Clear();
    } catch (...) {
        update();
        throw;
    }
    if (changed)
        update();
    else
        _fileModel->SetSelectedPath(SelectedFilePath);

    // The keyboard focus goes to the selected file when it is in view; the
    // list stays where it is.
    const int row = SelectedFilePath ? _fileModel->RowOf(*SelectedFilePath) : -1;
    if (row >= 0) {
        const QModelIndex selected = _fileModel->index(row);
        if (_fileList->viewport()->rect().contains(_fileList->visualRect(selected)))
            _fileList->setCurrentIndex(selected);
    }
}

QString FileExplorerView::JoinPath(const QString& folder, const QString& name)
{
    return QDir::cleanPath(QDir(folder).filePath(name));
}

void FileExplorerView::ShowFileMenu(const QString& path, const QPoint& globalPosition)
{
    // Owned by the view: choosing an item may rebuild the list.
    auto* menu = new FileContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->RenameAction, &QAction::triggered, this, [this, path] { StartRename(path); });
    connect(menu->DeleteAction, &QAction::triggered, this, [this, path] { RequestDelete(path); });
    menu->popup(globalPosition);
}

void FileExplorerView::ShowNewFileParams()
{
    // A name asked for a new file makes a new file, whatever rename was
    // started and left before.
    EndRenameMode();
    ShowNameBox(QString());
}

void FileExplorerView::EndRenameMode()
{
    _isRenaming = false;
    _renameSourcePath.reset();
}

void FileExplorerView::StartRename(const QString& path)
{
    _isRenaming = true;
    _renameSourcePath = path;
    ShowNameBox(QFileInfo(path).fileName());
    _newFileInput->selectAll();
}

void FileExplorerView::ShowNameBox(const QString& text)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused != _newFileInput)
        _focusBeforeNameBox = focused;
    _newFileInput->show();
    _newFileInput->setText(text);
    _newFileInput->setFocus();
}

void FileExplorerView::RestoreFocusAfterNameBox()
{
    QWidget* before = _focusBeforeNameBox;
    _focusBeforeNameBox = nullptr;
    if (!before || isAncestorOf(before) || !before->isVisible() || !before->isEnabled())
        before = _fileList;
    if (_newFileInput->hasFocus())
        before->setFocus(Qt::OtherFocusReason);
}

void FileExplorerView::RequestDelete(const QString& path)
{
    emit OnFileDeleted(path);
}

bool FileExplorerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _newFileInput)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        _nameRow->setVisible(!_newFileInput->isHidden());
        break;
    case QEvent::ShortcutOverride:
        // Claims Enter and Escape, whatever the modifiers, before any window
        // shortcut can take them.
        if (IsNameBoxKey(static_cast<QKeyEvent*>(event)->key())) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        return OnNewFileKeyDown(static_cast<QKeyEvent*>(event));
    case QEvent::FocusOut: {
        // Focus that leaves with the whole window (a message box, another
        // application) or for a popup (the box's own edit menu) comes back.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            _newFileInput->hide();
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool FileExplorerView::OnNewFileKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        CommitNewFile();
        break;
    case Qt::Key_Escape:
        EndRenameMode();
        RestoreFocusAfterNameBox();
        _newFileInput->hide();
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

void FileExplorerView::CommitNewFile()
{
    QString name = _newFileInput->text().trimmed();
    if (name.isEmpty()) {
        RestoreFocusAfterNameBox();
        _newFileInput->hide();
        return;
    }

    try {
        if (!name.endsWith(RequestExtension))
            name += RequestExtension;
        const QString target = TargetPath(name);

        if (_isRenaming && _renameSourcePath) {
            if (target != *_renameSourcePath) {
                // The move itself refuses a file that appears after the check.
                if (QFileInfo::exists(target) || !FileMover::Move(*_renameSourcePath, target)) {
                    ShowNameClash(target);
                    return;
                }
                emit OnFileRenamed(target);
            }
            EndRenameMode();
        } else {
            if (QFileInfo::exists(target)) {
                ShowNameClash(target);
                return;
            }
            try {
                TextFile::CreateNew(target, HttpFileParser::NewFileTemplate(name));
            } catch (const std::runtime_error&) {
                // A file that appeared since the check is a clash like any other.
                if (QFileInfo::exists(target)) {
                    ShowNameClash(target);
                    return;
                }
                throw;
            }
            emit OnFileSelected(target);
        }

        // The file just made or renamed is the selected one in the list.
        _focusBeforeNameBox = nullptr;
        if (_newFileInput->hasFocus())
            _fileList->setFocus(Qt::OtherFocusReason);
        _newFileInput->hide();
        RefreshFileList();
    } catch (...) {
        _newFileInput->setText(u"Error"_s);
    }
}

QString FileExplorerView::TargetPath(const QString& name) const
{
    if (!_folderPath || _folderPath->isEmpty())
        Fail(u"No workspace folder is open."_s);

    // "sub/x" may address a file below the folder; nothing may lead out of it.
    const QString folder = QDir::cleanPath(*_folderPath);
    const QString target = JoinPath(folder, name);
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    if (!target.startsWith(prefix))
        Fail(QStringLiteral("The name '%1' leads outside the workspace folder.").arg(name));
    return target;
}

void FileExplorerView::ShowNameClash(const QString& target)
{
    // The answer changes nothing: the name box keeps the typed name.
    MessageBox::Show(this, u"Error"_s,
                     u"The file '"_s + QFileInfo(target).fileName()
                         + u"' already exists and cannot be created. Please choose another filename."_s,
                     0);
}

} // namespace Quorvel::UI
