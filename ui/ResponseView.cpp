/*
 * Shows one HTTP response, or a notice, in a panel that starts as an idle placeholder. SetResponse
 * fills a status bar and two panes, body and headers, that share one grid cell, and the toggle
 * buttons choose which pane is visible. Bodies that look like JSON are coloured from the
 * highlighter's ranges, large ones on a pool thread. _bodyFill is raised by every fill of the
 * body, so a late result can see that the pane was filled again and drop itself.
 */
#include "ResponseView.h"

#include "JsonSyntaxHighlighter.h"

#include <QFrame>
#include <QFuture>
#include <QPromise>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QVBoxLayout>

#include <charconv>
#include <memory>

using namespace Qt::StringLiterals;

namespace Quorvel::UI {

namespace {

// JSON bodies this long or longer are shown uncoloured.
constexpr qsizetype HighlightLimit = 500000;
// JSON bodies from this long are coloured on a pool thread: their token
// and run lists take so much fresh memory that the page faults alone would
// hold up the window for more than a frame.
constexpr qsizetype ColourInBackgroundFrom = 65536;

const QColor SuccessColor(0x2E, 0x8B, 0x57);
const QColor FailureColor(0xFF, 0x45, 0x00);
const QColor MutedColor(0x80, 0x80, 0x80);

void SetTextColor(QWidget* widget, const QColor& color)
{
    // Labels paint their text with the WindowText role, so this colours them without a style
    // sheet.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QFont SizedFont(const QWidget* widget, int pixelSize, bool bold)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// One decimal, rounded on the exact binary value with ties to even, and a
// full stop whatever the user's locale.
QString OneDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // to_chars writes no terminator, and its end pointer gives the length. For example, 1.5 gives
    // "1.5".
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Token runs in the highlighter's colours, the gaps between them plain.
QList<BodyTextView::Run> ColouredRuns(const QString& body)
{
    const QList<Core::SyntaxHighlightRange> ranges = Core::JsonSyntaxHighlighter::Parse(body);
    QList<BodyTextView::Run> runs;
    // Each range adds at most a gap and itself, and one tail run may follow.
    runs.reserve(2 * ranges.size() + 1);
    qsizetype position = 0;
    for (const Core::SyntaxHighlightRange& range : ranges) {
        // Ranges are taken in the order Parse returns them. For a body of 10 characters and one
        // range at 2 of length 3, the runs are 0..2 plain, 2..5 coloured and 5..10 plain. An
        // invalid QColor marks a plain run.
        if (range.Start > position)
            runs.append({position, range.Start - position, QColor()});
        runs.append({range.Start, range.Length, *range.Color});
        position = range.Start + range.Length;
    }
    if (position < body.size())
        runs.append({position, body.size() - position, QColor()});
    return runs;
}

} // namespace

ResponseView::ResponseView(QWidget* parent)
    : QWidget(parent)
{
    // Idle panel.
    _emptyState = new QWidget(this);
    _emptyState->setObjectName(u"emptyState"_s);
    auto* bolt = new QLabel(u"\u26A1"_s, _emptyState);
    bolt->setFont(SizedFont(bolt, 40, false));
    bolt->setAlignment(Qt::AlignHCenter);
    auto* ready = new QLabel(u"Ready to Request"_s, _emptyState);
    QFont readyFont = ready->font();
    readyFont.setBold(true);
    ready->setFont(readyFont);
    ready->setAlignment(Qt::AlignHCenter);
    auto* hint = new QLabel(u"Enter a URL and click Send."_s, _emptyState);
    SetTextColor(hint, MutedColor);

    // Status bar: status and meta on the left, the toggles at the right end.
    _responseGrid = new QWidget(this);
    _responseGrid->setObjectName(u"responseGrid"_s);
    _statusBar = new QFrame(_responseGrid);
    _statusBar->setObjectName(u"statusBar"_s);
    _statusBar->setAutoFillBackground(true);
    QPalette barPalette = _statusBar->palette();
    barPalette.setColor(QPalette::Window, QColor(0, 0, 0));
    _statusBar->setPalette(barPalette);
    _statusCodeText = new QLabel(_statusBar);
    _statusCodeText->setObjectName(u"statusCodeText"_s);
    _statusCodeText->setTextFormat(Qt::PlainText);
    _statusCodeText->setFont(SizedFont(_statusCodeText, 14, true));
    _metaText = new QLabel(_statusBar);
    _metaText->setObjectName(u"metaText"_s);
    _metaText->setTextFormat(Qt::PlainText);
    _metaText->setFont(SizedFont(_metaText, 14, false));
    SetTextColor(_metaText, MutedColor);
    // CreateToggleButton parents its button to _statusBar, so it can only run once the bar exists.
    _btnShowBody = CreateToggleButton(u"Body"_s, true);
    _btnShowBody->setObjectName(u"btnShowBody"_s);
    _btnShowHeaders = CreateToggleButton(u"Headers"_s, false);
    _btnShowHeaders->setObjectName(u"btnShowHeaders"_s);

    // Body pane: our own text view, which scrolls itself.
    _bodyTextControl = new BodyTextView(_responseGrid);
    _bodyTextControl->setObjectName(u"bodyText"_s);
    // The view scrolls itself, so the handle kept here is its own vertical scroll bar.
    _bodyScroll = _bodyTextControl->verticalScrollBar();

    // Headers pane: rows of name and value, stacked from the top.
    _headersScroll = new QScrollArea(_responseGrid);
    _headersScroll->setObjectName(u"headersScroll"_s);
    _headersScroll->setFrameShape(QFrame::NoFrame);
    _headersScroll->setFocusPolicy(Qt::NoFocus);
    _headersScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _headersScroll->viewport()->setAutoFillBackground(false);
    _headersList = new HeaderList(_headersScroll);
    _headersList->setObjectName(u"headersList"_s);
    _headersScroll->hide();

    // Layouts.
    auto* emptyLayout = new QVBoxLayout(_emptyState);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->setSpacing(10);
    emptyLayout->addWidget(bolt);
    emptyLayout->addWidget(ready);
    emptyLayout->addWidget(hint);

    auto* statusLeft = new QHBoxLayout;
    statusLeft->setSpacing(15);
    statusLeft->addWidget(_statusCodeText, 0, Qt::AlignVCenter);
    statusLeft->addWidget(_metaText, 0, Qt::AlignVCenter);
    auto* toggles = new QHBoxLayout;
    toggles->setSpacing(5);
    toggles->addWidget(_btnShowBody);
    toggles->addWidget(_btnShowHeaders);
    auto* barLayout = new QGridLayout(_statusBar);
    barLayout->setContentsMargins(10, 5, 10, 5);
    barLayout->addLayout(statusLeft, 0, 0);
    // The stretching empty column between the two groups pushes the toggles to the right end.
    barLayout->setColumnStretch(1, 1);
    barLayout->addLayout(toggles, 0, 2);

    auto* gridLayout = new QGridLayout(_responseGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    gridLayout->addWidget(_statusBar, 0, 0);
    gridLayout->addWidget(_bodyTextControl, 1, 0);
    // Body and headers share cell (1,0). SwitchTab keeps exactly one of them visible.
    gridLayout->addWidget(_headersScroll, 1, 0);
    gridLayout->setRowStretch(1, 1);
    _responseGrid->hide();

    auto* root = new QGridLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // The idle panel and the response grid share the root's only cell, and every fill shows one
    // and hides the other.
    root->addWidget(_emptyState, 0, 0, Qt::AlignCenter);
    root->addWidget(_responseGrid, 0, 0);
}

void ResponseView::SetText(const QString& text)
{
    _emptyState->hide();
    _responseGrid->show();
    // A notice has no status line, and the raised counter drops any colouring still running for an
    // earlier body.
    _statusBar->hide();
    SwitchTab(true);
    ++_bodyFill;
    // A notice is read whole: it wraps at the body's width.
    _bodyTextControl->SetWrappedText(text);
}

void ResponseView::Reset()
{
    _emptyState->show();
    _responseGrid->hide();
    _statusCodeText->clear();
    _metaText->clear();
    ++_bodyFill;
    _bodyTextControl->Clear();
    // An empty map leaves the headers pane with no rows.
    RenderHeaders({});
}

void ResponseView::SetResponse(const Core::HttpResponseModel& response)
{
    _emptyState->hide();
    _responseGrid->show();
    _statusBar->show();
    // For example, "404 Not Found", green when IsSuccess holds and orange-red otherwise.
    _statusCodeText->setText(QString::number(response.StatusCode) % u' ' % response.StatusText);
    SetTextColor(_statusCodeText, response.IsSuccess() ? SuccessColor : FailureColor);
    _metaText->setText(QString::number(response.DurationMs) % u" ms  \u2022  "_s % FormatSize(response.SizeBytes));
    RenderBodyWithHighlighting(response.Body);
    RenderHeaders(response.Headers);
    // Every new response goes back to the Body pane, whichever pane was shown before.
    SwitchTab(true);
}

QString ResponseView::FormatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) % u" B"_s;
    // Units step at 1024. For example, 512 gives "512 B", 1536 gives "1.5 KB" and 2621440 gives
    // "2.5 MB".
    if (bytes < 1024 * 1024)
        return OneDecimal(double(bytes) / 1024) % u" KB"_s;
    return OneDecimal(double(bytes) / 1024 / 1024) % u" MB"_s;
}

QList<QWidget*> ResponseView::FocusOrder() const
{
    // The headers pane is not in the Tab order, and its scroll area takes no focus.
    return {_btnShowBody, _btnShowHeaders, _bodyTextControl};
}

const QString& ResponseView::BodyText() const
{
    // Returns a reference into the view, which changes with the next fill.
    return _bodyTextControl->Text();
}

const QList<BodyTextView::Run>& ResponseView::BodyRuns() const
{
    return _bodyTextControl->Runs();
}

void ResponseView::SwitchTab(bool showBody)
{
    _bodyTextControl->setVisible(showBody);
    _headersScroll->setVisible(!showBody);
    QFont bodyFont = _btnShowBody->font();
    // The active toggle is shown bold.
    bodyFont.setWeight(showBody ? QFont::Bold : QFont::Normal);
    _btnShowBody->setFont(bodyFont);
    QFont headersFont = _btnShowHeaders->font();
    headersFont.setWeight(showBody ? QFont::Normal : QFont::Bold);
    _btnShowHeaders->setFont(headersFont);
}

void ResponseView::RenderBodyWithHighlighting(const QString& body)
{
    // The token is taken before clearing. An empty body ends here with the pane cleared.
    const quint64 fill = ++_bodyFill;
    _bodyTextControl->Clear();
    if (body.isEmpty())
        return;

    // JSON when the first character after any leading white space opens an
    // object or an array; the body itself is shown as received.
    qsizetype first = 0;
    while (first < body.size() && body[first].isSpace())
        ++first;
    // For example, "  [1]" skips two spaces and finds '[', so it counts as JSON. "OK" does not.
    const bool json = first < body.size() && (body[first] == u'{' || body[first] == u'[');
    if (!json || body.size() >= HighlightLimit) {
        _bodyTextControl->SetPlainText(body);
        return;
    }
    // Below 65536 characters the runs are built here, on the window's thread.
    if (body.size() < ColourInBackgroundFrom) {
        _bodyTextControl->SetRuns(body, ColouredRuns(body));
        return;
    }

    // The body appears, in one piece, when its runs are ready, unless the
    // area has been filled again by then.
    auto promise = std::make_shared<QPromise<QList<BodyTextView::Run>>>();
    promise->start();
    // The shared promise keeps one promise alive for both the pool task and the continuation. With
    // this as context, the continuation runs on the view's thread. If response A starts as fill 5
    // and response B arrives as fill 6, A's runs find 5 ≠ 6 and are dropped.
    promise->future().then(this, [this, fill, body](const QList<BodyTextView::Run>& runs) {
        if (fill == _bodyFill)
            _bodyTextControl->SetRuns(body, runs);
    });
    // The body is captured by value, so the pool task works on its own QString.
    QThreadPool::globalInstance()->start([promise, body] {
        promise->addResult(ColouredRuns(body));
        promise->finish();
    });
}

void ResponseView::RenderHeaders(const Core::OrderedMap<QString, QStringList>& headers)
{
    QList<std::pair<QString, QString>> rows;
    rows.reserve(headers.Size());
    // Several values of one header share a row, for example "a, b".
    for (const auto& [name, values] : headers)
        rows.append({name, values.join(u", "_s)});
    _headersList->SetRows(std::move(rows));
}

QPushButton* ResponseView::CreateToggleButton(const QString& caption, bool showBody)
{
    auto* button = new QPushButton(caption, _statusBar);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { background-color: rgba(0, 0, 0, 0); border: 0; color: #FFFFFF; padding: 4px 8px; }"
                          "QPushButton:hover { background-color: rgba(255, 255, 255, 40); }"
                          "QPushButton:pressed { background-color: rgba(255, 255, 255, 70); }"
                          "QPushButton:focus { border: 2px solid #FFFFFF; padding: 2px 6px; }"_s);
    // Each button remembers which pane it selects, so one slot serves both.
    connect(button, &QPushButton::clicked, this, [this, showBody] { SwitchTab(showBody); });
    return button;
}

} // namespace Quorvel::UI
