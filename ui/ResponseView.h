#pragma once

#include "BodyTextView.h"
#include "HeaderList.h"
#include "HttpResponseModel.h"
#include "OrderedMap.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;

namespace Quorvel::UI {

// The outcome of one send: a status bar with the status, time and size and
// the Body and Headers toggles, over either the body (coloured when it is
// JSON) or the header rows. Idle until the first response; it also shows
// short plain notices in the body area, with the status bar hidden.
class ResponseView : public QWidget {
    Q_OBJECT

public:
    explicit ResponseView(QWidget* parent = nullptr);

    // A plain notice in the body area, wrapped at its width; an empty text
    // blanks the area.
    void SetText(const QString& text);
    // Back to the idle panel, with everything emptied.
    void Reset();
    // A JSON body of 65,536 units or more is coloured off the UI thread and
    // appears once its colours are ready; the rest is shown at once.
    void SetResponse(const Core::HttpResponseModel& response);

    static QString FormatSize(qint64 bytes);

    // The controls that Tab visits, in order: the toggles, then the body.
    QList<QWidget*> FocusOrder() const;

    // What the body area holds, for checks from outside.
    const QString& BodyText() const;
    const QList<BodyTextView::Run>& BodyRuns() const;

private:
    void SwitchTab(bool showBody);
    void RenderBodyWithHighlighting(const QString& body);
    void RenderHeaders(const Core::OrderedMap<QString, QStringList>& headers);
    QPushButton* CreateToggleButton(const QString& caption, bool showBody);

    QWidget* _emptyState = nullptr;
    QWidget* _responseGrid = nullptr;
    QLabel* _statusCodeText = nullptr;
    QLabel* _metaText = nullptr;
    // The body view scrolls itself: this is its own vertical scroll bar.
    QScrollBar* _bodyScroll = nullptr;
    BodyTextView* _bodyTextControl = nullptr;
    QScrollArea* _headersScroll = nullptr;
    HeaderList* _headersList = nullptr;
    QPushButton* _btnShowBody = nullptr;
    QPushButton* _btnShowHeaders = nullptr;
    // Row 0 of the response grid, hidden while a notice is shown.
    QFrame* _statusBar = nullptr;
    // Counts the fills of the body area, so that a body coloured in the
    // background is shown only if nothing has replaced it meanwhile.
    quint64 _bodyFill = 0;
};

} // namespace Quorvel::UI
