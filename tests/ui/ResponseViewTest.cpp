/*
 * Tests ResponseView by driving it through SetResponse, SetText, Reset and clicks on its two tab
 * buttons, then reading its named child widgets and its BodyText and BodyRuns accessors. The
 * fixture shows the view at 800 by 600 and waits until it is exposed, so visibility, geometry and
 * grabbed pixels mean something. A response fills the status bar, meta line, body runs and header
 * rows. A notice hides the status bar and shows only the body pane. Large JSON bodies are coloured
 * off the GUI thread, so those tests wait with qWaitFor or the global thread pool before checking.
 */
#include "ResponseView.h"

#include "JsonSyntaxHighlighter.h"

#include "../support/QtPrinters.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

using namespace Quorvel::Core;
using namespace Quorvel::UI;
using namespace Qt::StringLiterals;

namespace {

using TextRun = BodyTextView::Run;

// Expected status colours: the cases below give SeaGreen for 200 through 299 and OrangeRed for
// every other tried status.
const QColor SeaGreen(0x2E, 0x8B, 0x57);
const QColor OrangeRed(0xFF, 0x45, 0x00);

// Builds a record with the given status, status text "OK" and body. Its other fields keep their
// defaults, so headers, duration and size start empty or zero unless a test sets them.
HttpResponseModel Response(int status, const QString& body = QString())
{
    HttpResponseModel response;
    response.StatusCode = status;
    response.StatusText = u"OK"_s;
    response.Body = body;
    return response;
}

class ResponseViewTest : public ::testing::Test {
protected:
    // isVisible is true only for widgets in a shown window, so every visibility check in the tests
    // depends on this show and the wait for exposure.
    void SetUp() override
    {
        _view.resize(800, 600);
        _view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_view));
    }

    // Searches the whole subtree by object name. A missing child records a non-fatal failure that
    // names it, so a renamed widget is reported by name before any use of the null result.
    template <typename T>
    T* Child(const QString& name) const
    {
        T* child = _view.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }

    QWidget* EmptyState() const { return Child<QWidget>(u"emptyState"_s); }
    QWidget* ResponseGrid() const { return Child<QWidget>(u"responseGrid"_s); }
    QFrame* StatusBar() const { return Child<QFrame>(u"statusBar"_s); }
    QLabel* StatusText() const { return Child<QLabel>(u"statusCodeText"_s); }
    QLabel* MetaText() const { return Child<QLabel>(u"metaText"_s); }
    BodyTextView* Body() const { return Child<BodyTextView>(u"bodyText"_s); }
    QScrollArea* HeadersPane() const { return Child<QScrollArea>(u"headersScroll"_s); }
    QPushButton* BodyButton() const { return Child<QPushButton>(u"btnShowBody"_s); }
    QPushButton* HeadersButton() const { return Child<QPushButton>(u"btnShowHeaders"_s); }

    // Only direct children named headerRow are returned, so labels nested inside a row are not
    // counted, and the list follows the child order.
    QList<QWidget*> HeaderRows() const
    {
        return Child<QWidget>(u"headersList"_s)->findChildren<QWidget*>(u"headerRow"_s, Qt::FindDirectChildrenOnly);
    }

    // The text of each run, with its colour.
    QList<std::pair<QString, QColor>> RunTexts() const
    {
        QList<std::pair<QString, QColor>> texts;
        // Start and Length are offsets into BodyText, so mid cuts out each run's span; for the
        // body "  [1,2]" a run {3, 1} gives "1".
        for (const TextRun& run : _view.BodyRuns())
            texts.append({_view.BodyText().mid(run.Start, run.Length), run.Color});
        return texts;
    }

    // The selected tab is shown by a bold font on its button and a normal one on the other.
    void ExpectBodyTabSelected() const
    {
        EXPECT_TRUE(Body()->isVisible());
        EXPECT_FALSE(HeadersPane()->isVisible());
        EXPECT_EQ(BodyButton()->font().weight(), QFont::Bold);
        EXPECT_EQ(HeadersButton()->font().weight(), QFont::Normal);
    }

    // The rows of the body area that show text: runs of pixel rows with a
    // dark pixel in them.
    int TextRows() const
    {
        // Handles pending layout and paint events so the grab shows the latest fill.
        QCoreApplication::processEvents();
        const QImage shot = Body()->viewport()->grab().toImage();
        int rows = 0;
        bool inRow = false;
        // A row is counted only where ink starts after a blank pixel row, so a line of text
        // several pixels tall counts once; ink on y 3 to 14 and 20 to 31 gives 2.
        for (int y = 0; y < shot.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < shot.width() && !ink; ++x)
                ink = shot.pixelColor(x, y).lightness() < 100;
            rows += ink && !inRow ? 1 : 0;
            inRow = ink;
        }
        return rows;
    }

    // gtest builds a new fixture for each test, so each test starts with a fresh, idle view.
    ResponseView _view;
};

// Below 1024 the count is shown in bytes, below 1048576 in KB, and above that in MB with no larger
// unit, so 5 GiB reads 5120.0 MB. Ties go to even: 1280/1024 = 1.25 gives 1.2, and 1792/1024 =
// 1.75 gives 1.8. 1048575 is 1023.999 KB, which rounds to 1024.0 KB without moving up a unit. A
// negative size stays in bytes.
TEST(ResponseViewFormatSize, WritesOneDecimalWithTiesToEven)
{
    const std::pair<qint64, QString> cases[] = {
        {0, u"0 B"_s},
        {1023, u"1023 B"_s},
        {1024, u"1.0 KB"_s},
        {1280, u"1.2 KB"_s},
        {1536, u"1.5 KB"_s},
        {1792, u"1.8 KB"_s},
        {1048575, u"1024.0 KB"_s},
        {1048576, u"1.0 MB"_s},
        {1048576 + 1024 * 1024 / 4, u"1.2 MB"_s},
        {5LL * 1024 * 1024 * 1024, u"5120.0 MB"_s},
        {-5, u"-5 B"_s},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ResponseView::FormatSize(bytes), text) << bytes;
}

TEST_F(ResponseViewTest, StartsIdleAndResetReturnsThere)
{
    EXPECT_TRUE(EmptyState()->isVisible());
    EXPECT_FALSE(ResponseGrid()->isVisible());
    QStringList idleTexts;
    // Labels come back in child order, so the expected list also fixes the order of the three idle
    // texts.
    for (QLabel* label : EmptyState()->findChildren<QLabel*>())
        idleTexts.append(label->text());
    EXPECT_EQ(idleTexts, (QStringList{u"\u26A1"_s, u"Ready to Request"_s, u"Enter a URL and click Send."_s}));

    // A body and a header are filled first so that Reset has real content to clear.
    HttpResponseModel response = Response(200, u"{\"a\": 1}"_s);
    response.Headers.Set(u"Server"_s, {u"test"_s});
    _view.SetResponse(response);
    _view.Reset();
    EXPECT_TRUE(EmptyState()->isVisible());
    EXPECT_FALSE(ResponseGrid()->isVisible());
    EXPECT_EQ(StatusText()->text(), QString());
    EXPECT_EQ(MetaText()->text(), QString());
    EXPECT_EQ(_view.BodyText(), QString());
    EXPECT_TRUE(_view.BodyRuns().isEmpty());
    EXPECT_TRUE(HeaderRows().isEmpty());

    // From idle, a response brings the status bar back with the Body tab.
    _view.SetResponse(response);
    EXPECT_FALSE(EmptyState()->isVisible());
    EXPECT_TRUE(StatusBar()->isVisible());
    // A positive height shows the bar was laid out again, not just marked visible.
    EXPECT_GT(StatusBar()->height(), 0);
    ExpectBodyTabSelected();
}

TEST_F(ResponseViewTest, ShowsStatusInColourAndTheMetaLine)
{
    // 199/200 and 299/300 fix both ends of the green range, and 0 falls outside it.
    const std::pair<int, QColor> cases[] = {
        {200, SeaGreen}, {299, SeaGreen}, {0, OrangeRed}, {199, OrangeRed}, {300, OrangeRed}, {404, OrangeRed}};
    for (const auto& [status, colour] : cases) {
        _view.SetResponse(Response(status));
        EXPECT_EQ(StatusText()->text(), QString::number(status) % u" OK"_s);
        EXPECT_EQ(StatusText()->palette().color(QPalette::WindowText), colour) << status;
    }

    HttpResponseModel response = Response(201);
    response.DurationMs = 1234;
    response.SizeBytes = 1536;
    _view.SetResponse(response);
    // Duration in ms, a bullet with two spaces on each side, then FormatSize of the size: 1536
    // gives 1.5 KB.
    EXPECT_EQ(MetaText()->text(), u"1234 ms  \u2022  1.5 KB"_s);
}

TEST_F(ResponseViewTest, ShowsAnEmptyRecordAsStatusZero)
{
    // A notice is set first to show the response replaces it. An empty status text still leaves
    // the space after the number, giving "0 ".
    _view.SetText(u"notice"_s);
    _view.SetResponse(HttpResponseModel());
    EXPECT_EQ(StatusText()->text(), u"0 "_s);
    EXPECT_EQ(StatusText()->palette().color(QPalette::WindowText), OrangeRed);
    EXPECT_EQ(MetaText()->text(), u"0 ms  \u2022  0 B"_s);
    EXPECT_EQ(_view.BodyText(), QString());
    EXPECT_TRUE(_view.BodyRuns().isEmpty());
    EXPECT_TRUE(HeaderRows().isEmpty());
    ExpectBodyTabSelected();
}

// The runs cover the whole text with no gaps. Plain stretches have an invalid QColor and numbers
// have NumberColor. The leading blanks and the bracket merge into one plain run, "  [".
TEST_F(ResponseViewTest, ColoursJsonTokensAndLeavesTheGapsPlain)
{
    _view.SetResponse(Response(200, u"  [1,2]"_s));
    const QColor number = JsonSyntaxHighlighter::NumberColor;
    const QList<std::pair<QString, QColor>> expected = {
        {u"  ["_s, QColor()}, {u"1"_s, number}, {u","_s, QColor()}, {u"2"_s, number}, {u"]"_s, QColor()}};
    EXPECT_EQ(RunTexts(), expected);
    EXPECT_EQ(_view.BodyText(), u"  [1,2]"_s);
}

TEST_F(ResponseViewTest, ShowsBodiesThatAreNotJsonAsOnePlainRun)
{
    // Markup, prose, a byte-order mark before the brace, a lone brace and white space alone each
    // give one plain run over the whole body. The byte-order mark stays in BodyText.
    const QString cases[] = {
        u"<a>1</a>"_s,
        u"plain prose with 42 and true"_s,
        u"\uFEFF{\"a\": 1}"_s,
        u"{"_s,
        u" \t\r\n\u00A0\u2003"_s,
    };
    for (const QString& body : cases) {
        _view.SetResponse(Response(200, body));
        EXPECT_EQ(_view.BodyText(), body);
        EXPECT_EQ(_view.BodyRuns(), QList<TextRun>({{0, body.size(), QColor()}})) << body.toStdString();
    }

    // Unicode white space before the brace still makes it JSON.
    _view.SetResponse(Response(200, u"\u00A0\u2003\u3000\r\n{\"a\": 1}"_s));
    // Five runs instead of one show this body was coloured.
    EXPECT_EQ(_view.BodyRuns().size(), 5);
}

TEST_F(ResponseViewTest, ColoursJsonOnlyBelowFiveHundredThousandUnits)
{
    // Lengths are QString units. "[1" (2) plus length-3 spaces plus "]" (1) gives exactly length.
    // At 499999 the runs are "[", "1" and the rest, so 3; at 500000 the body stays one plain run.
    for (const qsizetype length : {499999, 500000}) {
        QString body = u"[1"_s;
        body.append(QString(length - 3, u' '));
        body.append(u']');
        ASSERT_EQ(body.size(), length);
        _view.SetResponse(Response(200, body));
        // A body this large is coloured in the background and shown when ready.
        ASSERT_TRUE(QTest::qWaitFor([&] { return _view.BodyText() == body; }));
        EXPECT_EQ(_view.BodyRuns().size(), length == 499999 ? 3 : 1) << length;
    }
}

// What fills the body area while a large JSON body is still being coloured
// stays: the coloured body never shows over a later fill.
TEST_F(ResponseViewTest, ALaterFillWinsOverABodyStillBeingColoured)
{
    QString large = u"[1"_s;
    large.append(QString(200'000, u' '));
    large.append(u']');
    // Three later fills: a notice, a reset and a small response that is coloured at once.
    const std::function<void()> laterFills[] = {
        [this] { _view.SetText(u"Request timed out or was cancelled."_s); },
        [this] { _view.Reset(); },
        [this] { _view.SetResponse(Response(200, u"{\"small\": 1}"_s)); },
    };
    for (const auto& fill : laterFills) {
        _view.SetResponse(Response(200, large));
        fill();
        // The text is read right after the fill, before the background colouring can finish.
        const QString shown = _view.BodyText();
        // waitForDone lets the colouring job end. The short qWait then runs the event loop, so any
        // result it posted would already have reached the view.
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(20);
        EXPECT_EQ(_view.BodyText(), shown);
    }
}

// 2000 CRLF lines give a body long enough to page. Painting, paging and select-all all run before
// the check. Equal constData pointers show the view still holds the response's shared QString
// data.
TEST_F(ResponseViewTest, SharesTheBodyInsteadOfCopyingIt)
{
    QString body;
    for (int i = 0; i < 2000; ++i)
        body += u"line "_s % QString::number(i) % u"\r\n"_s;
    const HttpResponseModel response = Response(200, body);
    _view.SetResponse(response);
    _view.grab();
    QTest::keyClick(Body(), Qt::Key_PageDown);
    QTest::keyClick(Body(), Qt::Key_A, Qt::ControlModifier);
    _view.grab();
    EXPECT_EQ(_view.BodyText().constData(), response.Body.constData());
}

TEST_F(ResponseViewTest, EachFillReplacesWhatWasThere)
{
    _view.SetText(u"File Saved Successfully."_s);
    _view.SetResponse(Response(200));
    // A response with an empty body leaves no run at all, not even one of length zero.
    EXPECT_EQ(_view.BodyText(), QString());
    EXPECT_TRUE(_view.BodyRuns().isEmpty());

    _view.SetText(u"Error loading file: gone"_s);
    _view.SetResponse(Response(200, u"{\"a\": 1}"_s));
    EXPECT_EQ(_view.BodyText(), u"{\"a\": 1}"_s);
    // The first run starts at 0, so no offset is left over from the notice.
    EXPECT_EQ(_view.BodyRuns().constFirst().Start, 0);

    for (int round = 0; round < 2; ++round) {
        // An empty notice also clears the runs. Doing this twice checks clearing after a response
        // as well as after the first clear.
        _view.SetText(QString());
        EXPECT_EQ(_view.BodyText(), QString());
        EXPECT_TRUE(_view.BodyRuns().isEmpty());
        _view.SetResponse(Response(200, u"body"_s));
    }

    _view.SetText(u"Request timed out or was cancelled."_s);
    EXPECT_EQ(RunTexts(), (QList<std::pair<QString, QColor>>{{u"Request timed out or was cancelled."_s, QColor()}}));
}

TEST_F(ResponseViewTest, NoticesHideTheStatusBarAndShowTheBodyPane)
{
    _view.SetText(u"first notice"_s);
    EXPECT_FALSE(EmptyState()->isVisible());
    // A notice hides both the status bar and the tab buttons.
    EXPECT_FALSE(StatusBar()->isVisible());
    EXPECT_FALSE(BodyButton()->isVisible());
    EXPECT_TRUE(Body()->isVisible());

    HttpResponseModel response = Response(404, u"missing"_s);
    response.Headers.Set(u"Server"_s, {u"test"_s});
    _view.SetResponse(response);
    QTest::mouseClick(HeadersButton(), Qt::LeftButton);
    ASSERT_TRUE(HeadersPane()->isVisible());

    // The notice brings the body pane back; the last response waits out of sight.
    _view.SetText(u"Error saving file: denied"_s);
    EXPECT_FALSE(StatusBar()->isVisible());
    ExpectBodyTabSelected();
    EXPECT_EQ(_view.BodyText(), u"Error saving file: denied"_s);
    // The status text and header row still hold the 404 response.
    EXPECT_EQ(StatusText()->text(), u"404 OK"_s);
    EXPECT_EQ(HeaderRows().size(), 1);
}

TEST_F(ResponseViewTest, TogglesSwitchBetweenBodyAndHeaders)
{
    _view.SetResponse(Response(200, u"body"_s));
    ExpectBodyTabSelected();

    QTest::mouseClick(HeadersButton(), Qt::LeftButton);
    EXPECT_FALSE(Body()->isVisible());
    EXPECT_TRUE(HeadersPane()->isVisible());
    EXPECT_EQ(HeadersButton()->font().weight(), QFont::Bold);
    EXPECT_EQ(BodyButton()->font().weight(), QFont::Normal);
    // Clicking the selected Headers button again keeps it selected.
    QTest::mouseClick(HeadersButton(), Qt::LeftButton);
    EXPECT_TRUE(HeadersPane()->isVisible());

    QTest::mouseClick(BodyButton(), Qt::LeftButton);
    ExpectBodyTabSelected();

    // A new response always opens on the body.
    QTest::mouseClick(HeadersButton(), Qt::LeftButton);
    _view.SetResponse(Response(200, u"next"_s));
    ExpectBodyTabSelected();
}

TEST_F(ResponseViewTest, RebuildsHeaderRowsInOrderForEachResponse)
{
    // Two values are joined with ", ", an empty list gives an empty value, and the markup is shown
    // literally because values are plain text. Rows follow the order the headers were set in, top
    // to bottom.
    HttpResponseModel response = Response(200);
    response.Headers.Set(u"Set-Cookie"_s, {u"a"_s, u"b"_s});
    response.Headers.Set(u"X-Empty"_s, {});
    response.Headers.Set(u"X-Markup"_s, {u"<b>bold</b>"_s});
    _view.SetResponse(response);
    QTest::mouseClick(HeadersButton(), Qt::LeftButton);

    const QList<QWidget*> rows = HeaderRows();
    ASSERT_EQ(rows.size(), 3);
    QList<std::pair<QString, QString>> shown;
    for (QWidget* row : rows) {
        auto* name = row->findChild<QLabel*>(u"headerName"_s);
        auto* value = row->findChild<QLabel*>(u"headerValue"_s);
        shown.append({name->text(), value->text()});
        EXPECT_EQ(name->font().weight(), QFont::Bold);
        EXPECT_EQ(name->palette().color(QPalette::WindowText), QColor(0xA9, 0xA9, 0xA9));
        EXPECT_EQ(name->width(), 150);
        EXPECT_EQ(value->textFormat(), Qt::PlainText);
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_FALSE(value->wordWrap());
    }
    const QList<std::pair<QString, QString>> expected = {
        {u"Set-Cookie"_s, u"a, b"_s}, {u"X-Empty"_s, QString()}, {u"X-Markup"_s, u"<b>bold</b>"_s}};
    EXPECT_EQ(shown, expected);
    EXPECT_LT(rows[0]->y(), rows[1]->y());

    HttpResponseModel next = Response(200);
    next.Headers.Set(u"Only"_s, {u"one"_s});
    // A second response replaces the rows: one row is left, not four.
    _view.SetResponse(next);
    ASSERT_EQ(HeaderRows().size(), 1);
    EXPECT_EQ(HeaderRows()[0]->findChild<QLabel*>(u"headerName"_s)->text(), u"Only"_s);
}

} // namespace

TEST_F(ResponseViewTest, ANoticeWrapsAtTheBodysWidthAndABodyDoesNot)
{
    const QString notice = u"Network Error: The value of the header \"X-Trace\" holds a line break, a NUL or a "_s
                           u"non-ASCII character, which cannot be sent. "_s.repeated(4);
    _view.SetText(notice);
    // Columns are how many space-wide characters fit inside the padded viewport. The assertion
    // makes sure the notice needs well over three lines at that width.
    const int columns = (Body()->viewport()->width() - 2 * BodyTextView::Padding)
        / Body()->fontMetrics().horizontalAdvance(u' ');
    ASSERT_GT(notice.size(), 3 * columns);
    EXPECT_GE(TextRows(), int(notice.size() / columns)) << "the notice runs past the right edge";
    EXPECT_EQ(_view.BodyText(), notice);

    // The same text as a body has no line breaks, so it stays on one cut-off row.
    _view.SetResponse(Response(200, notice));
    EXPECT_EQ(TextRows(), 1) << "a body's lines are cut at the edge, not wrapped";
}

