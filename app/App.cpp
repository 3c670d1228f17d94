#include "App.h"

#include "HttpService.h"
#include "MainWindow.h"

#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace Quorvel {

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

void App::Initialize()
{
    setStyle(QStyleFactory::create(u"Fusion"_s));
    setPalette(style()->standardPalette());
}

void App::OnFrameworkInitializationCompleted()
{
    auto* window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // libcurl loads on the HTTP client's own thread once the window is up:
    // start-up does not wait for it, and neither does the first send.
    QTimer::singleShot(0, window, &Core::HttpService::Prepare);
}

} // namespace Quorvel
