#include "App.h"

#include "HttpService.h"
#include "MainWindow.h"

#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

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
    // libcurl loads on the HTTP client's own thread once the window has
    // painted its first frames, sooner than anyone can send: neither
    // start-up nor the first send waits for it.
    QTimer::singleShot(300ms, window, &Core::HttpService::Prepare);
}

} // namespace Quorvel
