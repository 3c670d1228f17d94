#include "App.h"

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
    setStyle(QStyleFactory::create(u"Fusion"_s));
    setPalette(style()->standardPalette());
}

void App::OnFrameworkInitializationCompleted()
{
    auto* window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

} // namespace Quorvel
