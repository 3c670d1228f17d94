#pragma once

#include "HttpRequestModel.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace Quorvel::UI {

class KeyValueEditor;

// Where the user composes one request: environment, method, URL, headers and,
// for POST, PUT and PATCH, the body with its content type. It builds requests
// and raises OnSendRequested / OnCancelRequested; it never sends anything itself.
class RequestBuilderView : public QWidget {
    Q_OBJECT

public:
    explicit RequestBuilderView(QWidget* parent = nullptr);

    // Empties URL, headers and body and selects GET; the content type and the
    // environment choice keep their selections.
    void Clear();

    // Loading disables the inputs and turns the send button into a cancel button.
    void SetLoading(bool loading);

    // Builds the request from the inputs and raises OnSendRequested with it.
    void TriggerSend();

    // Fills the inputs from request. Throws std::runtime_error for a method or
    // content type outside the fixed lists; an unknown content type leaves the
    // method, URL and body already applied.
    void LoadRequest(const Core::HttpRequestModel& request);

    Core::HttpRequestModel GetCurrentRequest() const;

    // The environment choice shows exactly when names is not empty, with the first selected.
    void SetEnvironments(const QStringList& names);

    // Shows the Body tab exactly while POST, PUT or PATCH is selected.
    void UpdateBodyTabVisibility();

    // Focuses the environment choice and opens its list; nothing when it is hidden.
    void FocusEnvironment();

    // The controls that Tab visits, in order: environment, method, URL,
    // send, the tab strip, the header rows and "+ Add Row", the body.
    QList<QWidget*> FocusOrder() const;

    QLineEdit* UrlInput;
    QComboBox* EnvironmentSelector;

signals:
    void OnSendRequested(const Quorvel::Core::HttpRequestModel& request);
    void OnCancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyButtonState();
    void SetBodyText(const QString& body);
    // Enter, with any modifier but Ctrl and Meta (the window's send), breaks
    // the line; returns whether it took the key.
    bool OnBodyKeyPress(QKeyEvent* event);

    QComboBox* _methodCombo;
    QPushButton* _sendButton;
    QTabWidget* _tabs;
    QWidget* _bodyTab;
    KeyValueEditor* _headersEditor;
    QPlainTextEdit* _bodyEditor;
    QComboBox* _contentTypeCombo;

    bool _loading = false;
    // The input that had the keyboard focus when loading disabled it, and
    // where the focus went then; the focus goes back when loading ends.
    QPointer<QWidget> _focusBeforeLoading;
    QPointer<QWidget> _focusWhileLoading;
    // The body stays absent from built requests until the editor is first given text.
    bool _bodyTextGiven = false;
    // The editor keeps no line-end kinds: the body last given to it comes back
    // as it was given while the editor still shows it unchanged.
    QString _givenBody;
    QString _givenBodyShown;
};

} // namespace Quorvel::UI
