// The yardstick for a small send through a window: the same window built the
// stock Qt way, with QNetworkAccessManager. It does what Quorvel's window
// visibly does for a send: a file column, a request row whose send button
// turns into a dark red "CANCEL 🛑" while the inputs are disabled, a header
// row editor, and a response pane with a coloured status, the time and size,
// the body in a QPlainTextEdit and a row of labels per header.
// qnam_window_bench URL DELAY_MS SENDS, like quorvel_window_bench.
#include "WindowProbe.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds a stock Qt Widgets window that mimics Quorvel's request view and times sends through it
// with a WindowProbe. Enter in the URL box starts a QNetworkAccessManager GET. Its finished
// handler fills the status, time, size, body and header rows. The local busy flag is shared
// between setLoading, which also locks the inputs and restyles the send button, and the probe,
// which presses Enter and waits for busy to rise and fall. Each handler is connected with the
// window as its context object.
QString ButtonSheet(const QString& face)
{
    // %1 appears twice, so the border is drawn in the same colour as the face; "#FF4500" fills
    // both.
    return u"QPushButton { color: white; background-color: %1; border: 1px solid %1; padding: 5px 15px; }"_s.arg(face);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<WindowBenchArguments> arguments = WindowBenchArguments::Parse(argc, argv);
    // Parse has already printed the usage line; exit code 2 marks a bad command line.
    if (!arguments)
        return 2;
    // QApplication sees only the program name, so URL, DELAY_MS and SENDS are not passed to it as
    // Qt options.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));

    QWidget window;
    window.resize(1100, 800);
    auto* columns = new QHBoxLayout(&window);
    columns->setContentsMargins(0, 0, 0, 0);

    // The file column.
    auto* files = new QWidget;
    files->setFixedWidth(250);
    // Without autoFillBackground the dark Window colour set below would not be painted.
    files->setAutoFillBackground(true);
    QPalette dark = files->palette();
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    files->setPalette(dark);
    auto* fileList = new QVBoxLayout(files);
    fileList->addWidget(new QPushButton(u"Open Folder"_s));
    fileList->addStretch();
    columns->addWidget(files);

    auto* right = new QVBoxLayout;
    // Stretch 1 gives the right side all the width beyond the fixed 250-pixel column.
    columns->addLayout(right, 1);

    // The request row and its header editor.
    auto* requestRow = new QHBoxLayout;
    auto* method = new QComboBox;
    method->addItems({u"GET"_s, u"POST"_s, u"PUT"_s, u"DELETE"_s, u"PATCH"_s});
    auto* urlBox = new QLineEdit;
    auto* send = new QPushButton(u"SEND 🚀"_s);
    send->setStyleSheet(ButtonSheet(u"#FF4500"_s));
    requestRow->addWidget(method);
    requestRow->addWidget(urlBox, 1);
    requestRow->addWidget(send);
    right->addLayout(requestRow);
    auto* tabs = new QTabWidget;
    auto* headerPage = new QWidget;
    auto* headerRows = new QGridLayout(headerPage);
    // Holds every header editor widget that setLoading disables: the Key and Value boxes, "×" and
    // "+ Add Row".
    QList<QWidget*> headerInputs;
    for (const QString& placeholder : {u"Key"_s, u"Value"_s}) {
        auto* box = new QLineEdit;
        box->setPlaceholderText(placeholder);
        // The column is the list size before appending, so Key lands in column 0 and Value in
        // column 1.
        headerRows->addWidget(box, 0, int(headerInputs.size()));
        headerInputs.append(box);
    }
    headerInputs.append(new QPushButton(u"×"_s));
    headerRows->addWidget(headerInputs.last(), 0, 2);
    headerInputs.append(new QPushButton(u"+ Add Row"_s));
    headerRows->addWidget(headerInputs.last(), 1, 0);
    tabs->addTab(headerPage, u"Headers"_s);
    right->addWidget(tabs);

    // The response pane.
    auto* statusRow = new QHBoxLayout;
    auto* status = new QLabel;
    auto* time = new QLabel;
    auto* size = new QLabel;
    statusRow->addWidget(status);
    statusRow->addWidget(time);
    statusRow->addWidget(size);
    statusRow->addStretch();
    right->addLayout(statusRow);
    auto* pages = new QStackedWidget;
    auto* body = new QPlainTextEdit;
    body->setReadOnly(true);
    body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pages->addWidget(body);
    auto* headerScroll = new QScrollArea;
    headerScroll->setWidgetResizable(true);
    auto* headerList = new QWidget;
    auto* headerLines = new QVBoxLayout(headerList);
    headerScroll->setWidget(headerList);
    pages->addWidget(headerScroll);
    right->addWidget(pages, 1);

    QNetworkAccessManager network;
    // Read by the probe: true from Enter until the finished handler has filled the pane.
    bool busy = false;
    const auto setLoading = [&](bool loading) {
        busy = loading;
        urlBox->setEnabled(!loading);
        method->setEnabled(!loading);
        for (QWidget* input : std::as_const(headerInputs))
            input->setEnabled(!loading);
        send->setText(loading ? u"CANCEL 🛑"_s : u"SEND 🚀"_s);
        send->setStyleSheet(ButtonSheet(loading ? u"#8B0000"_s : u"#FF4500"_s));
    };
    QObject::connect(urlBox, &QLineEdit::returnPressed, &window, [&] {
        setLoading(true);
        // Allocated on the heap because it must outlive this handler; the finished handler deletes
        // it.
        auto* clock = new QElapsedTimer;
        clock->start();
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(urlBox->text())));
        QObject::connect(reply, &QNetworkReply::finished, &window, [&, reply, clock] {
            const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray bytes = reply->readAll();
            status->setText(u"%1 %2"_s.arg(code).arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
            // Only 2xx is green; 404, or 0 when the reply carries no HTTP status, shows
            // orange-red.
            status->setStyleSheet(code >= 200 && code < 300 ? u"color: #2E8B57"_s : u"color: #FF4500"_s);
            time->setText(u"%1 ms"_s.arg(clock->elapsed()));
            size->setText(u"%1 B"_s.arg(bytes.size()));
            body->setPlainText(QString::fromUtf8(bytes));
            // Empties the previous reply's rows and its trailing stretch; the stretch item has no
            // widget, so deleting its widget deletes a null pointer.
            while (QLayoutItem* item = headerLines->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (const auto& [name, value] : reply->rawHeaderPairs()) {
                auto* line = new QWidget;
                auto* parts = new QHBoxLayout(line);
                auto* nameLabel = new QLabel(QString::fromLatin1(name));
                nameLabel->setFixedWidth(150);
                parts->addWidget(nameLabel);
                parts->addWidget(new QLabel(QString::fromLatin1(value)), 1);
                headerLines->addWidget(line);
            }
            // Keeps the header rows packed at the top of the scroll area.
            headerLines->addStretch();
            // Clearing busy here, after the pane is filled, lets the probe's done check pass on
            // the next repaint.
            setLoading(false);
            reply->deleteLater();
            delete clock;
        });
    });
    window.show();

    // Created after show(), so the probe's wait for the first paint sees this window's paint.
    WindowProbe probe(&window);
    probe.MeasureSends(*arguments, urlBox, [&] { return busy; });
    // app.exec() is never called; the probe's own nested event loops process the events of every
    // send.
    return 0;
}
