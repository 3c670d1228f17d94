#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QString>
#include <QTextOption>

class QTextLayout;

namespace Quorvel::UI {

// A read-only, selectable text view for response bodies of any size. It keeps
// the text as one string with coloured runs over it and looks only at the
// lines in view, each only as far as the width can show: a body's lines are
// cut off at the right edge, never scrolled sideways; a notice's lines wrap
// at the width instead, so that it can be read whole. Nothing is indexed, so
// a fill costs the same for any size: the scroll bar runs over text
// positions, and the top of the view is always the start of a row (a line,
// or a wrapped part of one). CR LF, LF and a lone CR all end a line; copying
// gives back the exact original text of the selection, cut-off parts included.
class BodyTextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A piece of the text in one colour. An invalid Color draws in the
    // theme's text colour, so plain text stays readable on light and dark
    // windows alike.
    struct Run {
        qsizetype Start = 0;
        qsizetype Length = 0;
        QColor Color;

        friend bool operator==(const Run&, const Run&) = default;
    };

    static constexpr int Padding = 10;
    static constexpr int TabColumns = 4;

    explicit BodyTextView(QWidget* parent = nullptr);

    // Every fill replaces all that was shown before and drops the selection.
    void Clear();
    void SetPlainText(const QString& text);
    // The runs must cover the text in order, one after the other.
    void SetRuns(const QString& text, QList<Run> runs);
    // Plain text whose lines wrap at the view's width, at word boundaries
    // where there are any. A line of more than WrapBlock code units also
    // starts a new row every WrapBlock units, so that no wrap lays out more.
    void SetWrappedText(const QString& text);
    static constexpr qsizetype WrapBlock = 4096;

    const QString& Text() const;
    const QList<Run>& Runs() const;
    // Counts the lines of the whole text.
    qsizetype LineCount() const;
    // Where the first line in view starts in the text.
    qsizetype FirstVisibleOffset() const;

    QString SelectedText() const;
    void SelectAll();
    void Copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // One line in view: where it starts, where its text ends (before the
    // line break), where the part that can be seen ends, and where the next
    // line starts (-1 after the last line).
    struct Line {
        qsizetype Start = 0;
        qsizetype End = 0;
        qsizetype VisibleEnd = 0;
        qsizetype Next = -1;
    };

    // A wrapped line's rows from one of its blocks of WrapBlock units.
    struct WrapSegment {
        qsizetype Start = -1;
        qsizetype End = 0;
        // Whether End is the end of the line, rather than of a block.
        bool EndsLine = false;
        QList<qsizetype> Rows;
    };

    void Fill(const QString& text, QList<Run> runs, bool wrap);
    qsizetype LineStartOf(qsizetype position) const;
    qsizetype LineEndFrom(qsizetype start) const;
    // The start of the next line, from the line break at end.
    qsizetype AfterLineBreak(qsizetype end) const;
    qsizetype PreviousLineStart(qsizetype start) const;
    // Rows: lines, or with wrapping the parts that a line wraps into.
    qsizetype RowStartOf(qsizetype position) const;
    qsizetype RowEnd(qsizetype start) const;
    // -1 after the last row.
    qsizetype NextRowStart(qsizetype start) const;
    qsizetype PreviousRowStart(qsizetype start) const;
    const WrapSegment& SegmentAt(qsizetype position) const;
    qsizetype BlockStart(qsizetype lineStart, qsizetype block) const;
    QString DisplayText(qsizetype start, qsizetype end) const;
    qsizetype MovedByLines(qsizetype start, qsizetype lines) const;
    int VisibleLineCount() const;
    void UpdateMetrics();
    void UpdateScrollRange();
    void ScrollTo(qsizetype top);
    void OnScrollAction(int action);
    void OnScrollValue(int value);
    void LayOutVisibleLines();
    void LayOutLine(QTextLayout& layout, const Line& line) const;
    // The text position nearest to a viewport point; on a character, the
    // position before the character under the point.
    qsizetype IndexAt(const QPoint& position, bool onCharacter = false) const;
    void SelectWordAt(qsizetype index);
    void SetSelection(qsizetype anchor, qsizetype cursor);
    void OfferSelection() const;

    QString _text;
    QList<Run> _runs;
    bool _wrap = false;
    // The last block laid out for wrapping; the text and the width it was
    // laid out for are those of now, as every change of them clears it.
    mutable WrapSegment _segment;
    QList<Line> _lines;
    qsizetype _top = 0;
    // The top that shows the last line at the bottom of the view.
    qsizetype _lastTop = 0;
    // Text positions per scroll bar step, so any size fits an int.
    qsizetype _scrollUnit = 1;
    bool _movingScrollBar = false;
    int _wheelDelta = 0;
    qsizetype _anchor = 0;
    qsizetype _cursor = 0;
    bool _selecting = false;
    QTextOption _textOption;
    int _lineHeight = 1;
    qreal _spaceWidth = 1;
    // How many code units of a line are laid out: enough to pass the right
    // edge, so a megabyte-long line costs no more than a short one.
    qsizetype _visibleUnits = 0;
};

} // namespace Quorvel::UI
