#include "RequestBuilderView.h"

#include "ButtonStyle.h"
#include "CaptionButton.h"
#include "FittingTabWidget.h"
#include "KeyValueEditor.h"
#include "MonospaceFont.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::UI {

namespace {

const QStringList Methods = {u"GET"_s, u"POST"_s, u"PUT"_s, u"DELETE"_s, u"PATCH"_s};
const QStringList BodyMethods = {u"POST"_s, u"PUT"_s, u"PATCH"_s};
const QStringList ContentTypes = {
    u"application/json"_s, u"text/plain"_s, u"application/xml"_s, u"application/x-www-form-urlencoded"_s};

const QString SendCaption = u"SEND 🚀"_s;
const QString CancelCaption = u"CANCEL 🛑"_s;
const QColor SendColor(0xFF, 0x45, 0x00);
const QColor CancelColor(0x8B, 0x00, 0x00);

// The index of the item whose text equals text exactly; throws when there is none.
int FindExactItem(const QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        throw std::runtime_error("Sequence contains no elements");
    return index;
}

} // namespace

RequestBuilderView::RequestBuilderView(QWidget* parent)
    : QWidget(parent)
{
    // Headers tab: the key/value editor is the tab's page.
    _headersEditor = new KeyValueEditor;
    _headersEditor->setObjectName(u"HeadersEditor"_s);

    // Body tab: content-type row above the body editor. It lives on while
    // the tab is taken away, so its text and selection survive method changes.
    _bodyTab = new QWidget(this);
    _bodyTab->hide();

    auto* typeLabel = new QLabel(u"Type: "_s);
    _contentTypeCombo = new QComboBox;
    _contentTypeCombo->setObjectName(u"ContentTypeCombo"_s);
    _contentTypeCombo->addItems(ContentTypes);
    _contentTypeCombo->setCurrentIndex(0);
    _contentTypeCombo->setFixedWidth(200);

    _bodyEditor = new QPlainTextEdit;
    _bodyEditor->setObjectName(u"BodyEditor"_s);
    _bodyEditor->setFixedHeight(120);
    _bodyEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    _bodyEditor->setTabChangesFocus(false);
    _bodyEditor->setFont(MonospaceFont::Create(QFontInfo(_bodyEditor->font()).pixelSize()));
    _bodyEditor->setTabStopDistance(4 * _bodyEditor->fontMetrics().horizontalAdvance(u' '));
    _bodyEditor->setPlaceholderText(u"{ \"key\": \"value\" }"_s);
    connect(_bodyEditor, &QPlainTextEdit::textChanged, this, [this] { _bodyTextGiven = true; });
    _bodyEditor->installEventFilter(this);

    // Environment choice: hidden until SetEnvironments gives it names.
    EnvironmentSelector = new QComboBox;
    EnvironmentSelector->setObjectName(u"EnvironmentSelector"_s);
    EnvironmentSelector->setPlaceholderText(u"No Env"_s);
    EnvironmentSelector->setFixedWidth(120);
    EnvironmentSelector->hide();

    // Method choice; the handler comes after the first selection so that it
    // does not run for it.
    _methodCombo = new QComboBox;
    _methodCombo->setObjectName(u"MethodCombo"_s);
    _methodCombo->addItems(Methods);
    _methodCombo->setCurrentIndex(0);
    _methodCombo->setFixedWidth(100);
    connect(_methodCombo, &QComboBox::currentIndexChanged, this, &RequestBuilderView::UpdateBodyTabVisibility);

    // URL box. Enter is caught before QLineEdit sees it (eventFilter), and the
    // length limit is lifted so that a long URL is never cut.
    UrlInput = new QLineEdit;
    UrlInput->setObjectName(u"UrlInput"_s);
    UrlInput->setMaxLength(std::numeric_limits<int>::max());
    UrlInput->setPlaceholderText(u"https://api.example.com/v1/resource"_s);
    // Room for the start of an address however narrow the window; what does
    // not fit is cut off with the rest of the row.
    UrlInput->setMinimumWidth(120);
    UrlInput->installEventFilter(this);

    // Send/cancel button: what a click does is decided when it arrives.
    _sendButton = new CaptionButton;
    _sendButton->setObjectName(u"SendButton"_s);
    connect(_sendButton, &QPushButton::clicked, this, [this] {
        if (_loading)
            emit OnCancelRequested();
        else
            TriggerSend();
    });
    ApplyButtonState();

    _tabs = new FittingTabWidget;
    _tabs->setObjectName(u"RequestTabs"_s);
    _tabs->addTab(_headersEditor, u"Headers"_s);

    // Layouts. The top row's gaps are the layout's spacing, so a hidden
    // environment choice takes its gap with it.
    auto* typeRow = new QHBoxLayout;
    typeRow->setContentsMargins(0, 0, 0, 5);
    typeRow->addWidget(typeLabel, 0, Qt::AlignVCenter);
    typeRow->addWidget(_contentTypeCombo, 0, Qt::AlignVCenter);
    typeRow->addStretch(1);

    auto* bodyLayout = new QGridLayout(_bodyTab);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addLayout(typeRow, 0, 0);
    bodyLayout->addWidget(_bodyEditor, 1, 0);
    bodyLayout->setRowStretch(2, 1);

    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(10, 10, 10, 10);
    topRow->setSpacing(10);
    topRow->addWidget(EnvironmentSelector);
    topRow->addWidget(_methodCombo);
    topRow->addWidget(UrlInput, 1);
    topRow->addWidget(_sendButton);

    auto* tabsBox = new QVBoxLayout;
    tabsBox->setContentsMargins(5, 5, 5, 5);
    tabsBox->addWidget(_tabs);

    auto* root = new QGridLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(topRow, 0, 0);
    root->addLayout(tabsBox, 1, 0);
    root->setRowStretch(1, 1);

    UpdateBodyTabVisibility();
}

void RequestBuilderView::Clear()
{
    UrlInput->setText(QString());
    _methodCombo->setCurrentIndex(0);
    _headersEditor->Clear();
    SetBodyText(QString());
    UpdateBodyTabVisibility();
}

void RequestBuilderView::SetLoading(bool loading)
{
    QWidget* focused = QApplication::focusWidget();
    const bool focusInInputs = focused
        && (focused == UrlInput || focused == _methodCombo || focused == _bodyEditor
            || _headersEditor->isAncestorOf(focused));
    if (loading && focusInInputs)
        _focusBeforeLoading = focused;

    _loading = loading;
    UrlInput->setEnabled(!loading);
    _methodCombo->setEnabled(!loading);
    _headersEditor->setEnabled(!loading);
    _bodyEditor->setEnabled(!loading);
    ApplyButtonState();

    // Disabling the focused input sends the focus on to the next control; once
    // the send is over it comes back, unless the user has moved it meanwhile.
    if (loading && focusInInputs) {
        _focusWhileLoading = QApplication::focusWidget();
    } else if (!loading) {
        if (_focusBeforeLoading && QApplication::focusWidget() == _focusWhileLoading)
            _focusBeforeLoading->setFocus(Qt::OtherFocusReason);
        _focusBeforeLoading = nullptr;
        _focusWhileLoading = nullptr;
    }
}

void RequestBuilderView::TriggerSend()
{
    emit OnSendRequested(GetCurrentRequest());
}

void RequestBuilderView::LoadRequest(const Core::HttpRequestModel& request)
{
    _methodCombo->setCurrentIndex(FindExactItem(_methodCombo, request.Method));
    UrlInput->setText(request.Url);
    SetBodyText(request.Body.value_or(QString()));
    _contentTypeCombo->setCurrentIndex(FindExactItem(_contentTypeCombo, request.ContentType));
    _headersEditor->SetData(request.Headers);
}

Core::HttpRequestModel RequestBuilderView::GetCurrentRequest() const
{
    Core::HttpRequestModel request;
    if (_methodCombo->currentIndex() >= 0)
        request.Method = _methodCombo->currentText();
    request.Url = UrlInput->text();
    if (_bodyTextGiven) {
        // toPlainText() would turn no-break spaces into spaces; the raw text
        // keeps them, and its block separators are the line breaks.
        QString shown = _bodyEditor->document()->toRawText();
        request.Body = shown == _givenBodyShown ? _givenBody : shown.replace(QChar::ParagraphSeparator, u"\r\n"_s);
    }
    if (_contentTypeCombo->currentIndex() >= 0)
        request.ContentType = _contentTypeCombo->currentText();
    request.Headers = _headersEditor->GetData();
    return request;
}

void RequestBuilderView::SetEnvironments(const QStringList& names)
{
    EnvironmentSelector->clear();
    EnvironmentSelector->addItems(names);
    EnvironmentSelector->setCurrentIndex(names.isEmpty() ? -1 : 0);
    EnvironmentSelector->setVisible(!names.isEmpty());
}

void RequestBuilderView::UpdateBodyTabVisibility()
{
    const bool bodyMethod = BodyMethods.contains(_methodCombo->currentText());
    const int bodyIndex = _tabs->indexOf(_bodyTab);
    if (bodyMethod && bodyIndex < 0)
        _tabs->addTab(_bodyTab, u"Body"_s);
    else if (!bodyMethod && bodyIndex >= 0)
        _tabs->removeTab(bodyIndex);
}

void RequestBuilderView::FocusEnvironment()
{
    if (EnvironmentSelector->isHidden())
        return;
    EnvironmentSelector->setFocus(Qt::ShortcutFocusReason);
    EnvironmentSelector->showPopup();
}

QList<QWidget*> RequestBuilderView::FocusOrder() const
{
    return QList<QWidget*>{EnvironmentSelector, _methodCombo, UrlInput, _sendButton, _tabs->tabBar()}
        + _headersEditor->FocusOrder() + QList<QWidget*>{_contentTypeCombo, _bodyEditor};
}

void RequestBuilderView::SetBodyText(const QString& body)
{
    _bodyEditor->setPlainText(body);
    _bodyTextGiven = true;
    _givenBody = body;
    _givenBodyShown = _bodyEditor->document()->toRawText();
}

bool RequestBuilderView::OnBodyKeyPress(QKeyEvent* event)
{
    // Left alone, Shift+Enter would insert U+2028, which looks like a line
    // break but is sent and saved as that character, and Alt+Enter nothing.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    _bodyEditor->insertPlainText(u"\n"_s);
    event->accept();
    return true;
}

bool RequestBuilderView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _bodyEditor && event->type() == QEvent::KeyPress && OnBodyKeyPress(static_cast<QKeyEvent*>(event)))
        return true;
    // Enter in the URL box sends, whatever the modifiers, and goes no further:
    // claiming the shortcut override keeps any Ctrl+Enter shortcut from firing,
    // and swallowing the key press keeps it from QLineEdit and from our parents.
    const bool keyEvent = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (watched == UrlInput && keyEvent) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (event->type() == QEvent::KeyPress)
                TriggerSend();
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RequestBuilderView::ApplyButtonState()
{
    _sendButton->setText(_loading ? CancelCaption : SendCaption);
    const QColor face = _loading ? CancelColor : SendColor;
    _sendButton->setStyleSheet(ButtonStyle::Flat(face, face, Qt::white));
}

} // namespace Quorvel::UI
