#include "App.h"

#include "AfterFirstPaint.h"
#include "FocusFrameStyle.h"
#include "HttpService.h"
#include "MainWindow.h"

#include <QStyle>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

namespace Quorvel {

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

void App::Initialize()
{
    ApplyLook();
}

void App::ApplyLook()
{
    QApplication::setStyle(new UI::FocusFrameStyle(QStyleFactory::create(u"Fusion"_s)));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void App::OnFrameworkInitializationCompleted()
{
    auto* window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    // libcurl loads on the HTTP client's own thread once the window is on
    // screen: start-up does not wait for it, and it is ready long before
    // anyone can send.
    new AfterFirstPaint(window, &Core::HttpService::Prepare);
    window->show();
}

} // namespace Quorvel
