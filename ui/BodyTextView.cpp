/*
 * Draws a read-only text view that keeps no index of its text: line and row questions are answered
 * by scanning the string near a position. Fill stores the text, runs and wrap mode.
 * UpdateScrollRange then finds _lastTop, and ScrollTo clamps the top and lays out only the rows in
 * view into _lines, which paintEvent and IndexAt read. With wrapping, SegmentAt lays out one block
 * of at most WrapBlock units at a time and caches the last one. The scroll bar holds text
 * positions divided by _scrollUnit, and _movingScrollBar keeps the view's own bar changes out of
 * OnScrollValue.
 */
#include "BodyTextView.h"

#include "FocusFrame.h"
#include "MonospaceFont.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvel::UI {

namespace {

// Only CR and LF end a line; the separators below stay inside their line.
bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Characters that QTextLayout would break a line at; they are drawn as
// spaces (the text itself keeps them).
bool IsDisplayBreak(QChar c)
{
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\v' || c == u'\f'
        || c == QChar(0x85);
}

// How far around a double-clicked position a word is looked for.
constexpr qsizetype WordWindow = 1024;
// Line breaks are searched for in blocks of this many code units, each on
// the string's vectorised search.
constexpr qsizetype SearchBlock = 4096;
// The start of the text that gives the typical line length.
constexpr qsizetype SampleLength = 65536;

} // namespace

BodyTextView::BodyTextView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    // No background of its own: the window shows through behind the text.
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);

    // Vertical scrolling only, a whole line at a time.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Steps and pages come through actionTriggered and are counted in rows; drags and other value
    // changes come through valueChanged.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &BodyTextView::OnScrollAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BodyTextView::OnScrollValue);

    setFont(MonospaceFont::Create(13));
    _textOption.setWrapMode(QTextOption::NoWrap);
    // Runs after setFont, as line height, space width and tab stops are all taken from the font.
    UpdateMetrics();
}

void BodyTextView::Clear()
{
    SetRuns(QString(), {});
}

void BodyTextView::SetPlainText(const QString& text)
{
    if (text.isEmpty())
        SetRuns(text, {});
    else
        SetRuns(text, {Run{0, text.size(), QColor()}});
}

void BodyTextView::SetRuns(const QString& text, QList<Run> runs)
{
    Fill(text, std::move(runs), false);
}

void BodyTextView::SetWrappedText(const QString& text)
{
    Fill(text, text.isEmpty() ? QList<Run>() : QList<Run>{Run{0, text.size(), QColor()}}, true);
}

void BodyTextView::Fill(const QString& text, QList<Run> runs, bool wrap)
{
    _text = text;
    _runs = std::move(runs);
    _wrap = wrap;
    // The cached wrap segment belongs to the old text and must go before any row lookup.
    _segment = WrapSegment();
    _anchor = _cursor = 0;
    _selecting = false;
    // Example: 3,000,000,000 code units give 1 + 1 = 2 positions per step, so the largest bar
    // value stays under INT_MAX; text shorter than INT_MAX units keeps one position per step.
    _scrollUnit = 1 + _text.size() / INT_MAX;
    _top = 0;
    // The range comes first, because ScrollTo clamps against the _lastTop it computes.
    UpdateScrollRange();
    ScrollTo(0);
}

const QString& BodyTextView::Text() const
{
    return _text;
}

const QList<BodyTextView::Run>& BodyTextView::Runs() const
{
    return _runs;
}

qsizetype BodyTextView::LineCount() const
{
    if (_text.isEmpty())
        return 0;
    qsizetype lines = 1;
    // Walks every line break from the start, so the cost grows with the text. Text ending in a
    // line break counts the empty line after it, so "a" followed by LF gives 2.
    for (qsizetype start = 0;;) {
        const qsizetype end = LineEndFrom(start);
        if (end == _text.size())
            return lines;
        start = AfterLineBreak(end);
        ++lines;
    }
}

qsizetype BodyTextView::FirstVisibleOffset() const
{
    return _top;
}

QString BodyTextView::SelectedText() const
{
    // Anchor and cursor may come in either order; equal ones give an empty string.
    const qsizetype start = std::min(_anchor, _cursor);
    return _text.mid(start, std::max(_anchor, _cursor) - start);
}

void BodyTextView::SelectAll()
{
    SetSelection(0, _text.size());
}

void BodyTextView::Copy() const
{
    // An empty selection leaves the clipboard as it is.
    if (_anchor != _cursor)
        QApplication::clipboard()->setText(SelectedText());
}

// Scans back to just after the nearest line break; a position in the first line gives 0. With "a",
// CR, LF, "b", position 2 steps past the CR, because an LF follows it, and the result is 0.
qsizetype BodyTextView::LineStartOf(qsizetype position) const
{
    const QChar* data = _text.constData();
    const qsizetype size = _text.size();
    qsizetype i = position;
    while (i > 0) {
        const QChar c = data[i - 1];
        // A position between CR and LF belongs to the line that they end.
        if (c == u'\n' || (c == u'\r' && !(i < size && data[i] == u'\n')))
            break;
        --i;
    }
    return i;
}

// Returns the first CR or LF at or after start, or the text size if there is none. Each block
// looks for LF first and then for CR only before it, so the earlier break wins. An LF at block
// offset 5 with a CR at offset 2 gives offset 2.
qsizetype BodyTextView::LineEndFrom(qsizetype start) const
{
    const QStringView text(_text);
    for (qsizetype from = start; from < text.size(); from += SearchBlock) {
        const QStringView block = text.sliced(from, std::min(SearchBlock, text.size() - from));
        const qsizetype lf = block.indexOf(u'\n');
        const qsizetype cr = (lf < 0 ? block : block.first(lf)).indexOf(u'\r');
        if (cr >= 0)
            return from + cr;
        if (lf >= 0)
            return from + lf;
    }
    return text.size();
}

qsizetype BodyTextView::AfterLineBreak(qsizetype end) const
{
    // end must hold a CR or LF; a CR followed by LF is skipped as one break of two units.
    const bool crlf = _text.at(end) == u'\r' && end + 1 < _text.size() && _text.at(end + 1) == u'\n';
    return end + (crlf ? 2 : 1);
}

// start must be a line start. The break before it is stepped over, landing on the CR of a CR LF
// pair when there is one, and the line holding it is searched back from there. With LF, LF, "b",
// start 2 gives 1, the empty line.
qsizetype BodyTextView::PreviousLineStart(qsizetype start) const
{
    if (start == 0)
        return 0;
    qsizetype lineBreak = start - 1;
    if (_text.at(lineBreak) == u'\n' && lineBreak > 0 && _text.at(lineBreak - 1) == u'\r')
        --lineBreak;
    return LineStartOf(lineBreak);
}

qsizetype BodyTextView::BlockStart(qsizetype lineStart, qsizetype block) const
{
    // Never between the two halves of a character beyond the BMP.
    qsizetype start = lineStart + block * WrapBlock;
    // Example: with lineStart 0 and block 1, start is 4096. If unit 4095 is a high surrogate and
    // 4096 a low one, the block starts at 4097 and the pair stays in block 0.
    if (block > 0 && start < _text.size() && _text.at(start - 1).isHighSurrogate() && _text.at(start).isLowSurrogate())
        ++start;
    return start;
}

// A position equal to End counts as cached only when End is the line's end; a block boundary
// belongs to the block after it. The returned reference is to _segment, so it holds only until the
// next call that lays out another segment.
const BodyTextView::WrapSegment& BodyTextView::SegmentAt(qsizetype position) const
{
    const bool inCached = _segment.Start >= 0 && position >= _segment.Start
        && (position < _segment.End || (position == _segment.End && _segment.EndsLine));
    if (inCached)
        return _segment;

    const qsizetype lineStart = LineStartOf(position);
    // The surrogate shift can move a block's start past position; the position then lies in the
    // block before.
    qsizetype block = (position - lineStart) / WrapBlock;
    if (BlockStart(lineStart, block) > position)
        --block;
    WrapSegment segment;
    segment.Start = BlockStart(lineStart, block);
    const qsizetype blockEnd = std::min(BlockStart(lineStart, block + 1), _text.size());
    // A line break at or before the block's end makes this the line's last segment, ending at the
    // break; otherwise the segment ends at the next block.
    const qsizetype lineBreak = LineEndFrom(segment.Start);
    segment.EndsLine = lineBreak <= blockEnd;
    segment.End = segment.EndsLine ? lineBreak : blockEnd;

    QTextLayout layout(DisplayText(segment.Start, segment.End), font());
    QTextOption option = _textOption;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Kept at least 1, so a view with no width still lays out rows.
    const qreal width = std::max(1, viewport()->width() - 2 * Padding);
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        // Row starts are stored as whole-text positions, ascending.
        segment.Rows.append(segment.Start + row.textStart());
    }
    layout.endLayout();
    // An empty segment still gets one row at its start, so the lookups that take the row before an
    // upper_bound always find one.
    if (segment.Rows.isEmpty())
        segment.Rows.append(segment.Start);
    _segment = std::move(segment);
    return _segment;
}

qsizetype BodyTextView::RowStartOf(qsizetype position) const
{
    // Without wrapping, a row is a whole line.
    if (!_wrap)
        return LineStartOf(position);
    const QList<qsizetype>& rows = SegmentAt(position).Rows;
    // The last row start not after position.
    return *std::prev(std::upper_bound(rows.cbegin(), rows.cend(), position));
}

qsizetype BodyTextView::RowEnd(qsizetype start) const
{
    if (!_wrap)
        return LineEndFrom(start);
    const WrapSegment& segment = SegmentAt(start);
    const auto next = std::upper_bound(segment.Rows.cbegin(), segment.Rows.cend(), start);
    // A segment's last row ends at the line break or at the block boundary.
    return next != segment.Rows.cend() ? *next : segment.End;
}

qsizetype BodyTextView::NextRowStart(qsizetype start) const
{
    if (_wrap) {
        const WrapSegment& segment = SegmentAt(start);
        const auto next = std::upper_bound(segment.Rows.cbegin(), segment.Rows.cend(), start);
        if (next != segment.Rows.cend())
            return *next;
        // Past the segment's last row, a block boundary starts the next row directly, while a line
        // end moves past its break; -1 comes back at the end of the text.
        if (!segment.EndsLine)
            return segment.End;
        return segment.End < _text.size() ? AfterLineBreak(segment.End) : -1;
    }
    const qsizetype end = LineEndFrom(start);
    return end < _text.size() ? AfterLineBreak(end) : -1;
}

qsizetype BodyTextView::PreviousRowStart(qsizetype start) const
{
    // A row at the text's start, or any row of unwrapped text, is a whole line.
    if (!_wrap || start == 0)
        return PreviousLineStart(start);
    const WrapSegment& segment = SegmentAt(start);
    if (start > segment.Start) {
        const QList<qsizetype>& rows = segment.Rows;
        // lower_bound finds start itself, the first row at or after it; the row before that is the
        // answer.
        return *std::prev(std::lower_bound(rows.cbegin(), rows.cend(), start));
    }
    // The last row of the block before: of this line, or of the line before,
    // whose end is the position before its line break.
    qsizetype before = start - 1;
    // Stepping back onto the CR of a CR LF pair lands on the end of the previous line, which
    // SegmentAt counts in that line's last segment. A position that is no break lies at the end of
    // this line's previous block.
    if (IsLineBreak(_text.at(before))) {
        if (_text.at(before) == u'\n' && before > 0 && _text.at(before - 1) == u'\r')
            --before;
    }
    return SegmentAt(before).Rows.constLast();
}

QString BodyTextView::DisplayText(qsizetype start, qsizetype end) const
{
    // The result keeps the range's length, so layout offsets are text offsets; only characters
    // that would start a new QTextLayout line change.
    QString segment = _text.mid(start, end - start);
    for (QChar& c : segment) {
        if (IsDisplayBreak(c))
            c = u' ';
    }
    return segment;
}

qsizetype BodyTextView::MovedByLines(qsizetype start, qsizetype lines) const
{
    // Backward moves stop at 0 and forward moves at _lastTop, so the result can be used as a top.
    for (; lines < 0 && start > 0; ++lines)
        start = PreviousRowStart(start);
    for (; lines > 0 && start < _lastTop; --lines)
        start = NextRowStart(start);
    return std::min(start, _lastTop);
}

int BodyTextView::VisibleLineCount() const
{
    // At least one line. Example: a 420-pixel viewport with 20-pixel lines fits (420 - 20) / 20 =
    // 20.
    return std::max(1, (viewport()->height() - 2 * Padding) / _lineHeight);
}

void BodyTextView::UpdateMetrics()
{
    // Rows wrap at the width in the font.
    _segment = WrapSegment();
    const QFontMetricsF metrics(font());
    // Line height rounds up and is at least 1 pixel, because other code divides by it.
    _lineHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
    _spaceWidth = std::max<qreal>(1, metrics.horizontalAdvance(u' '));
    _textOption.setTabStopDistance(TabColumns * _spaceWidth);
    // Twice the columns that fit, for wide characters and tabs, plus a margin.
    const qreal width = std::max(0, viewport()->width() - 2 * Padding);
    // Example: 580 pixels of text width with 8-pixel spaces gives ceil(72.5) = 73 columns, so 2 ×
    // 73 + 64 = 210 units of each row are laid out.
    _visibleUnits = 2 * qsizetype(std::ceil(width / _spaceWidth)) + 64;
}

void BodyTextView::UpdateScrollRange()
{
    // The last top: as many lines back from the end as fit in the view.
    _lastTop = 0;
    if (!_text.isEmpty()) {
        // Starts from the row that holds the text's end and steps back one row fewer than fit, so
        // at _lastTop the last row sits at the bottom.
        _lastTop = RowStartOf(_text.size());
        for (int line = 1; line < VisibleLineCount() && _lastTop > 0; ++line)
            _lastTop = PreviousRowStart(_lastTop);
    }

    // The steps follow the typical line length of the text's start.
    const QStringView sample = QStringView(_text).first(std::min(_text.size(), SampleLength));
    const qsizetype breaks = sample.count(u'\n') + sample.count(u'\r');
    // Example: a sample of 8000 units with 100 breaks gives a line length of 80, so a single step
    // is 80 positions divided by _scrollUnit.
    const qsizetype lineLength = std::max<qsizetype>(1, sample.size() / std::max<qsizetype>(1, breaks));
    QScrollBar* bar = verticalScrollBar();
    // Set while changing the bar, so a valueChanged from setRange does not move _top.
    _movingScrollBar = true;
    bar->setRange(0, int(_lastTop / _scrollUnit));
    bar->setSingleStep(int(std::clamp<qsizetype>(lineLength / _scrollUnit, 1, INT_MAX)));
    bar->setPageStep(int(std::clamp<qsizetype>(VisibleLineCount() * lineLength / _scrollUnit, 1, INT_MAX)));
    _movingScrollBar = false;
}

void BodyTextView::ScrollTo(qsizetype top)
{
    _top = std::clamp<qsizetype>(top, 0, _lastTop);
    _movingScrollBar = true;
    // The bar gets the top divided by _scrollUnit, under the flag so OnScrollValue does not snap
    // _top again.
    verticalScrollBar()->setValue(int(_top / _scrollUnit));
    _movingScrollBar = false;
    LayOutVisibleLines();
    viewport()->update();
}

void BodyTextView::OnScrollAction(int action)
{
    // Steps and pages go by lines; the slider lands where the lines took it.
    const qsizetype lines = [&]() -> qsizetype {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            return 1;
        case QAbstractSlider::SliderSingleStepSub:
            return -1;
        case QAbstractSlider::SliderPageStepAdd:
            return VisibleLineCount();
        case QAbstractSlider::SliderPageStepSub:
            return -VisibleLineCount();
        default:
            // Slider moves and other actions give 0; their new value reaches OnScrollValue
            // instead.
            return 0;
        }
    }();
    if (lines != 0)
        ScrollTo(MovedByLines(_top, lines));
}

void BodyTextView::OnScrollValue(int value)
{
    if (_movingScrollBar)
        return;
    // The slider may point into a row: show that row from its start.
    _top = RowStartOf(std::min(qsizetype(value) * _scrollUnit, _lastTop));
    LayOutVisibleLines();
    viewport()->update();
}

void BodyTextView::LayOutVisibleLines()
{
    _lines.clear();
    if (_text.isEmpty())
        return;
    // One more row than fit whole, for the row cut off at the bottom: (420 - 10) / 20 + 1 = 21 for
    // a 420-pixel view with 20-pixel lines.
    const int count = (viewport()->height() - Padding) / _lineHeight + 1;
    // Stops after count rows or after the row whose Next is -1.
    for (qsizetype start = _top; start >= 0 && _lines.size() < count;) {
        Line line;
        line.Start = start;
        line.End = RowEnd(start);
        line.VisibleEnd = line.End;
        if (line.End - start > _visibleUnits) {
            line.VisibleEnd = start + _visibleUnits;
            // A cut between the halves of a surrogate pair takes one more unit, so the pair stays
            // whole.
            if (_text.at(line.VisibleEnd - 1).isHighSurrogate())
                ++line.VisibleEnd;
        }
        line.Next = NextRowStart(start);
        _lines.append(line);
        start = line.Next;
    }
}

void BodyTextView::LayOutLine(QTextLayout& layout, const Line& line) const
{
    const QString segment = DisplayText(line.Start, line.VisibleEnd);

    // The coloured runs that reach into the segment; the runs are sorted.
    QList<QTextLayout::FormatRange> formats;
    // Needs runs sorted and not overlapping. upper_bound finds the first run that ends after
    // line.Start, and the loop ends at the first run starting at or after VisibleEnd.
    auto run = std::upper_bound(_runs.cbegin(), _runs.cend(), line.Start,
        [](qsizetype position, const Run& r) { return position < r.Start + r.Length; });
    for (; run != _runs.cend() && run->Start < line.VisibleEnd; ++run) {
        const qsizetype from = std::max(run->Start, line.Start);
        const qsizetype to = std::min(run->Start + run->Length, line.VisibleEnd);
        // A run without a valid colour gets no format, so it draws with the painter's pen, the
        // palette's text colour set in paintEvent.
        if (!run->Color.isValid() || to <= from)
            continue;
        QTextLayout::FormatRange range;
        range.start = int(from - line.Start);
        range.length = int(to - from);
        range.format.setForeground(run->Color);
        formats.append(range);
    }

    layout.setText(segment);
    layout.setFont(font());
    layout.setTextOption(_textOption);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid()) {
        // Only one line is made, because _textOption does not wrap and DisplayText replaced the
        // characters that would break.
        textLine.setLineWidth(viewport()->width());
        textLine.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

void BodyTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightedText = palette().color(QPalette::HighlightedText);
    painter.setPen(palette().color(QPalette::WindowText));
    // The right padding is clipped, so cut-off lines stop short of the edge.
    painter.setClipRect(QRect(0, 0, viewport()->width() - Padding, viewport()->height()));

    const qsizetype selectionStart = std::min(_anchor, _cursor);
    const qsizetype selectionEnd = std::max(_anchor, _cursor);
    for (qsizetype row = 0; row < _lines.size(); ++row) {
        const Line& line = _lines[row];
        QTextLayout layout;
        LayOutLine(layout, line);

        QList<QTextLayout::FormatRange> selections;
        // Intersects the selection with the shown part of this row; the range is relative to
        // line.Start.
        if (selectionStart < line.VisibleEnd && selectionEnd > line.Start) {
            QTextLayout::FormatRange selected;
            selected.start = int(std::max(selectionStart, line.Start) - line.Start);
            selected.length = int(std::min(selectionEnd, line.VisibleEnd) - line.Start - selected.start);
            selected.format.setBackground(highlight);
            selected.format.setForeground(highlightedText);
            selections.append(selected);
        }
        const QPointF origin(Padding, Padding + row * _lineHeight);
        layout.draw(&painter, origin, selections);

        // A selected line break shows as one selected space after the line;
        // a row that wraps on has none.
        if (selectionStart <= line.End && selectionEnd > line.End && line.VisibleEnd == line.End
            && line.Next != line.End) {
            // Placed just after the drawn text, one space wide and one line high.
            const qreal x = origin.x() + layout.lineAt(0).naturalTextWidth();
            painter.fillRect(QRectF(x, origin.y(), _spaceWidth, _lineHeight), highlight);
        }
    }

    if (hasFocus()) {
        // The focus frame covers the whole viewport, padding included.
        painter.setClipping(false);
        FocusFrame::Draw(&painter, viewport()->rect(), FocusFrame::OnLight);
    }
}

void BodyTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Order matters. Metrics come first for the new width, then the range built from rows of that
    // width, then the top snapped to a row start, as rows may have moved.
    UpdateMetrics();
    UpdateScrollRange();
    ScrollTo(RowStartOf(_top));
}

void BodyTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Same order as on resize, as the font sets both the width of characters and the line
        // height.
        UpdateMetrics();
        UpdateScrollRange();
        ScrollTo(RowStartOf(_top));
    }
    if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void BodyTextView::scrollContentsBy(int, int)
{
    // Drawing follows _top rather than a pixel offset, so a scroll only needs a repaint.
    viewport()->update();
}

void BodyTextView::wheelEvent(QWheelEvent* event)
{
    // Whole notches, each the desktop's number of lines; partial deltas
    // from touchpads add up.
    _wheelDelta += event->angleDelta().y();
    // Example: touchpad deltas of 40, 40 and 50 add up to 130, which is one notch with 10 carried
    // over. Division truncates toward zero, so -130 also leaves -10.
    const int notches = _wheelDelta / 120;
    _wheelDelta -= notches * 120;
    if (notches != 0)
        ScrollTo(MovedByLines(_top, -qsizetype(notches) * QApplication::wheelScrollLines()));
    event->accept();
}

void BodyTextView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    switch (event->key()) {
    // Keys move only the view; there is no caret.
    case Qt::Key_Up:
        ScrollTo(MovedByLines(_top, -1));
        return;
    case Qt::Key_Down:
        ScrollTo(MovedByLines(_top, 1));
        return;
    case Qt::Key_PageUp:
        ScrollTo(MovedByLines(_top, -VisibleLineCount()));
        return;
    case Qt::Key_PageDown:
        ScrollTo(MovedByLines(_top, VisibleLineCount()));
        return;
    case Qt::Key_Home:
        ScrollTo(0);
        return;
    case Qt::Key_End:
        ScrollTo(_lastTop);
        return;
    default:
        // Everything else goes on to the window, its shortcuts included.
        event->ignore();
    }
}

qsizetype BodyTextView::IndexAt(const QPoint& position, bool onCharacter) const
{
    // With no rows laid out, every point maps to 0.
    if (_lines.isEmpty())
        return 0;
    const int offset = position.y() - Padding;
    const qsizetype row = offset >= 0 ? offset / _lineHeight : -1;
    // A point above the text's first row selects to its start, and one below its last row to its
    // end. Otherwise the row is clamped to the shown rows, so a drag out of the view picks the
    // first or last of them.
    if (row < 0 && _top == 0)
        return 0;
    if (row >= _lines.size() && _lines.constLast().Next < 0)
        return _text.size();
    const Line& line = _lines[std::clamp<qsizetype>(row, 0, _lines.size() - 1)];

    // Past the right edge of a line that is cut off: its real end.
    if (position.x() >= viewport()->width() - Padding && line.VisibleEnd < line.End)
        return line.End;
    QTextLayout layout;
    LayOutLine(layout, line);
    const int column = layout.lineAt(0).xToCursor(position.x() - Padding,
        onCharacter ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
    // The column is clamped to the shown part of the row.
    return line.Start + std::clamp<qsizetype>(column, 0, line.VisibleEnd - line.Start);
}

void BodyTextView::SetSelection(qsizetype anchor, qsizetype cursor)
{
    _anchor = anchor;
    _cursor = cursor;
    viewport()->update();
}

void BodyTextView::SelectWordAt(qsizetype index)
{
    // The word is looked for within its own line, in a window around the
    // position, so a double-click on a huge line stays instant.
    qsizetype from = index;
    // Both scans stop at a line break or WordWindow units from index.
    while (from > 0 && from > index - WordWindow && !IsLineBreak(_text.at(from - 1)))
        --from;
    qsizetype to = index;
    while (to < _text.size() && to < index + WordWindow && !IsLineBreak(_text.at(to)))
        ++to;
    if (from >= to)
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, QStringView(_text).sliced(from, to - from).toString());
    // A position at the window's end looks at its last character. Example: in "foo bar" at index
    // 5, from is 0, to is 7 and at is 5. Since 5 is no boundary, the word runs from 4 to the next
    // boundary, 7, and "bar" is selected.
    const int at = int(std::min(index, to - 1) - from);
    finder.setPosition(at);
    const qsizetype wordStart = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
    finder.setPosition(at);
    const qsizetype wordEnd = finder.toNextBoundary();
    // A missing boundary gives -1 and leaves the selection as it was.
    if (wordStart >= 0 && wordEnd >= 0)
        SetSelection(from + wordStart, from + wordEnd);
}

void BodyTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype index = IndexAt(event->position().toPoint());
    // Shift keeps the anchor and moves only the cursor.
    if (event->modifiers() & Qt::ShiftModifier)
        SetSelection(_anchor, index);
    else
        SetSelection(index, index);
    _selecting = true;
}

void BodyTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or bottom scrolls a line at a time.
    const int y = event->position().toPoint().y();
    // Scrolls one line per move event, so a drag held still outside the view does not keep
    // scrolling.
    if (y < 0)
        ScrollTo(MovedByLines(_top, -1));
    else if (y >= viewport()->height())
        ScrollTo(MovedByLines(_top, 1));
    SetSelection(_anchor, IndexAt(event->position().toPoint()));
}

void BodyTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _selecting = false;
    OfferSelection();
}

void BodyTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    SelectWordAt(IndexAt(event->position().toPoint(), true));
    OfferSelection();
}

void BodyTextView::OfferSelection() const
{
    // Where the desktop has a primary selection (X11), a mouse selection
    // can be pasted with the middle button, as in any other text.
    QClipboard* clipboard = QApplication::clipboard();
    if (_anchor != _cursor && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void BodyTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(u"Copy"_s);
    copy->setShortcut(QKeySequence::Copy);
    // Copy is enabled only with a non-empty selection; exec blocks until the menu closes.
    copy->setEnabled(_anchor != _cursor);
    connect(copy, &QAction::triggered, this, &BodyTextView::Copy);
    QAction* selectAll = menu.addAction(u"Select All"_s);
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setEnabled(!_text.isEmpty());
    connect(selectAll, &QAction::triggered, this, &BodyTextView::SelectAll);
    menu.exec(event->globalPos());
}

} // namespace Quorvel::UI
