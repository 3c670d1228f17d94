#include "BodyTextView.h"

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

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quorvel::UI {

namespace {

// Characters that QTextLayout would break a line at or show as nothing
// useful; they are drawn as spaces (the text itself keeps them).
bool IsDisplayBreak(QChar c)
{
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\v' || c == u'\f'
        || c == QChar(0x85);
}

// How far around a double-clicked position a word is looked for.
constexpr qsizetype WordWindow = 1024;

} // namespace

BodyTextView::BodyTextView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    // No background of its own: the window shows through behind the text.
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);

    // Vertical scrolling only, by whole lines.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    setFont(MonospaceFont::Create(13));
    _textOption.setWrapMode(QTextOption::NoWrap);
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
    _text = text;
    _runs = std::move(runs);
    _anchor = _cursor = 0;
    _selecting = false;
    IndexLines();
    UpdateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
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
    return _lineStarts.size();
}

int BodyTextView::FirstVisibleLine() const
{
    return verticalScrollBar()->value();
}

QString BodyTextView::SelectedText() const
{
    const qsizetype start = std::min(_anchor, _cursor);
    return _text.mid(start, std::max(_anchor, _cursor) - start);
}

void BodyTextView::SelectAll()
{
    SetSelection(0, _text.size());
}

void BodyTextView::Copy() const
{
    if (_anchor != _cursor)
        QApplication::clipboard()->setText(SelectedText());
}

void BodyTextView::IndexLines()
{
    _lineStarts.clear();
    if (_text.isEmpty())
        return;
    _lineStarts.append(0);
    const ushort* data = _text.utf16();
    const qsizetype size = _text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // One cheap test passes over all but the control characters.
        if (data[i] > u'\r') [[likely]]
            continue;
        if (data[i] == u'\n') {
            _lineStarts.append(i + 1);
        } else if (data[i] == u'\r') {
            if (i + 1 < size && data[i + 1] == u'\n')
                ++i;
            _lineStarts.append(i + 1);
        }
    }
}

void BodyTextView::UpdateMetrics()
{
    const QFontMetricsF metrics(font());
    _lineHeight = std::max(1, int(std::ceil(metrics.lineSpacing())));
    _spaceWidth = std::max<qreal>(1, metrics.horizontalAdvance(u' '));
    _textOption.setTabStopDistance(TabColumns * _spaceWidth);
    // Twice the columns that fit, for wide characters and tabs, plus a margin.
    const qreal width = std::max(0, viewport()->width() - 2 * Padding);
    _visibleUnits = 2 * qsizetype(std::ceil(width / _spaceWidth)) + 64;
}

void BodyTextView::UpdateScrollRange()
{
    const int visibleLines = std::max(1, (viewport()->height() - 2 * Padding) / _lineHeight);
    const qsizetype hidden = std::max<qsizetype>(0, LineCount() - visibleLines);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(std::min<qsizetype>(hidden, INT_MAX)));
    bar->setPageStep(visibleLines);
    bar->setSingleStep(1);
}

qsizetype BodyTextView::LineEnd(qsizetype line) const
{
    if (line + 1 >= _lineStarts.size())
        return _text.size();
    const qsizetype next = _lineStarts[line + 1];
    const bool crlf = next - 2 >= _lineStarts[line] && _text[next - 1] == u'\n' && _text[next - 2] == u'\r';
    return next - (crlf ? 2 : 1);
}

qsizetype BodyTextView::VisibleEnd(qsizetype line) const
{
    const qsizetype start = _lineStarts[line];
    const qsizetype end = LineEnd(line);
    if (end - start <= _visibleUnits)
        return end;
    qsizetype cut = start + _visibleUnits;
    if (_text[cut - 1].isHighSurrogate())
        ++cut;
    return cut;
}

void BodyTextView::LayOutLine(QTextLayout& layout, qsizetype line) const
{
    const qsizetype start = _lineStarts[line];
    const qsizetype end = VisibleEnd(line);
    QString segment = _text.mid(start, end - start);
    for (QChar& c : segment) {
        if (IsDisplayBreak(c))
            c = u' ';
    }

    // The coloured runs that reach into the segment; the runs are sorted.
    QList<QTextLayout::FormatRange> formats;
    auto run = std::upper_bound(_runs.cbegin(), _runs.cend(), start,
        [](qsizetype position, const Run& r) { return position < r.Start + r.Length; });
    for (; run != _runs.cend() && run->Start < end; ++run) {
        if (!run->Color.isValid())
            continue;
        const qsizetype from = std::max(run->Start, start);
        const qsizetype to = std::min(run->Start + run->Length, end);
        if (to <= from)
            continue;
        QTextLayout::FormatRange range;
        range.start = int(from - start);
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
        textLine.setLineWidth(viewport()->width());
        textLine.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

void BodyTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (_lineStarts.isEmpty())
        return;
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightedText = palette().color(QPalette::HighlightedText);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setClipRect(QRect(0, 0, viewport()->width() - Padding, viewport()->height()));

    const qsizetype selectionStart = std::min(_anchor, _cursor);
    const qsizetype selectionEnd = std::max(_anchor, _cursor);
    const qsizetype first = FirstVisibleLine();
    const qsizetype last = std::min(LineCount(), first + (viewport()->height() - Padding) / _lineHeight + 1);
    for (qsizetype line = first; line < last; ++line) {
        const qsizetype start = _lineStarts[line];
        const qsizetype lineEnd = LineEnd(line);
        const qsizetype visibleEnd = VisibleEnd(line);
        QTextLayout layout;
        LayOutLine(layout, line);

        QList<QTextLayout::FormatRange> selections;
        if (selectionStart < visibleEnd && selectionEnd > start) {
            QTextLayout::FormatRange selected;
            selected.start = int(std::max(selectionStart, start) - start);
            selected.length = int(std::min(selectionEnd, visibleEnd) - start - selected.start);
            selected.format.setBackground(highlight);
            selected.format.setForeground(highlightedText);
            selections.append(selected);
        }
        const QPointF origin(Padding, Padding + (line - first) * _lineHeight);
        layout.draw(&painter, origin, selections);

        // A selected line break shows as one selected space after the line.
        if (selectionStart <= lineEnd && selectionEnd > lineEnd && visibleEnd == lineEnd) {
            const qreal x = origin.x() + layout.lineAt(0).naturalTextWidth();
            painter.fillRect(QRectF(x, origin.y(), _spaceWidth, _lineHeight), highlight);
        }
    }
}

void BodyTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateMetrics();
    UpdateScrollRange();
}

void BodyTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateMetrics();
        UpdateScrollRange();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void BodyTextView::scrollContentsBy(int, int)
{
    viewport()->update();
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
    case Qt::Key_Home:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    default:
        // Arrows and page keys scroll; everything else goes on to the window.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

qsizetype BodyTextView::IndexAt(const QPoint& position, bool onCharacter) const
{
    if (_lineStarts.isEmpty())
        return 0;
    const int offset = position.y() - Padding;
    const qsizetype row = offset >= 0 ? offset / _lineHeight : -1 - (-offset - 1) / _lineHeight;
    const qsizetype line = FirstVisibleLine() + row;
    if (line < 0)
        return 0;
    if (line >= LineCount())
        return _text.size();

    // Past the right edge of a line that is cut off: its real end.
    const qsizetype visibleEnd = VisibleEnd(line);
    if (position.x() >= viewport()->width() - Padding && visibleEnd < LineEnd(line))
        return LineEnd(line);
    QTextLayout layout;
    LayOutLine(layout, line);
    const int column = layout.lineAt(0).xToCursor(position.x() - Padding,
        onCharacter ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
    return _lineStarts[line] + std::clamp<qsizetype>(column, 0, visibleEnd - _lineStarts[line]);
}

void BodyTextView::SetSelection(qsizetype anchor, qsizetype cursor)
{
    _anchor = anchor;
    _cursor = cursor;
    viewport()->update();
}

void BodyTextView::SelectWordAt(qsizetype index)
{
    if (_text.isEmpty())
        return;
    // The word is looked for within its own line, in a window around the
    // position, so a double-click on a huge line stays instant.
    const qsizetype line = std::upper_bound(_lineStarts.cbegin(), _lineStarts.cend(), index) - _lineStarts.cbegin() - 1;
    const qsizetype from = std::max(_lineStarts[line], index - WordWindow);
    const qsizetype to = std::min(LineEnd(line), index + WordWindow);
    if (from >= to)
        return;
    const QString window = _text.mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window);
    finder.setPosition(int(std::min(index, to - 1) - from));
    const qsizetype wordStart = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
    finder.setPosition(int(std::min(index, to - 1) - from));
    const qsizetype wordEnd = finder.toNextBoundary();
    if (wordStart < 0 || wordEnd < 0)
        return;
    SetSelection(from + wordStart, from + wordEnd);
}

void BodyTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype index = IndexAt(event->position().toPoint());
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
    if (y < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (y >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    SetSelection(_anchor, IndexAt(event->position().toPoint()));
}

void BodyTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _selecting = false;
}

void BodyTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    SelectWordAt(IndexAt(event->position().toPoint(), true));
}

void BodyTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(u"Copy"_s);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(_anchor != _cursor);
    connect(copy, &QAction::triggered, this, &BodyTextView::Copy);
    QAction* selectAll = menu.addAction(u"Select All"_s);
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setEnabled(!_text.isEmpty());
    connect(selectAll, &QAction::triggered, this, &BodyTextView::SelectAll);
    menu.exec(event->globalPos());
}

} // namespace Quorvel::UI
