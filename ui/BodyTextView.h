#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QString>
#include <QTextOption>

class QTextLayout;

namespace Quorvel::UI {

// A read-only, selectable text view for response bodies of any size. It keeps
// the text as one string with coloured runs over it, indexes the line starts
// once, and lays out only the lines in view, each only as far as the width
// can show: lines are cut off at the right edge, never wrapped and never
// scrolled sideways. CR LF, LF and a lone CR all end a line; copying gives
// back the exact original text of the selection, cut-off parts included.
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

    const QString& Text() const;
    const QList<Run>& Runs() const;
    qsizetype LineCount() const;
    // The first line in view.
    int FirstVisibleLine() const;

    QString SelectedText() const;
    void SelectAll();
    void Copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void IndexLines();
    void UpdateMetrics();
    void UpdateScrollRange();
    qsizetype LineEnd(qsizetype line) const;
    qsizetype VisibleEnd(qsizetype line) const;
    void LayOutLine(QTextLayout& layout, qsizetype line) const;
    // The text position nearest to a viewport point; on a character, the
    // position before the character under the point.
    qsizetype IndexAt(const QPoint& position, bool onCharacter = false) const;
    void SelectWordAt(qsizetype index);
    void SetSelection(qsizetype anchor, qsizetype cursor);

    QString _text;
    QList<Run> _runs;
    QList<qsizetype> _lineStarts;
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
