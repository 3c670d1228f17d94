// The floor for a small send through a window: a plain Qt Widgets window
// with a URL box whose Enter fetches the URL with QNetworkAccessManager and
// shows the status and the body, nothing more.
// qnam_minimal_window_bench URL DELAY_MS SENDS, like quorvel_window_bench.
#include "WindowProbe.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    const std::optional<WindowBenchArguments> arguments = WindowBenchArguments::Parse(argc, argv);
    if (!arguments)
        return 2;
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));

    QWidget window;
    window.resize(1100, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* urlBox = new QLineEdit();
    auto* status = new QLabel();
    auto* body = new QPlainTextEdit();
    body->setReadOnly(true);
    layout->addWidget(urlBox);
    layout->addWidget(status);
    layout->addWidget(body);
    QNetworkAccessManager network;
    bool busy = false;
    QObject::connect(urlBox, &QLineEdit::returnPressed, &window, [&] {
        busy = true;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(urlBox->text())));
        QObject::connect(reply, &QNetworkReply::finished, &window, [&, reply] {
            status->setText(QString::number(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
            body->setPlainText(QString::fromUtf8(reply->readAll()));
            reply->deleteLater();
            busy = false;
        });
    });
    window.show();

    WindowProbe probe(&window);
    probe.MeasureSends(*arguments, urlBox, [&] { return busy; });
    return 0;
}
