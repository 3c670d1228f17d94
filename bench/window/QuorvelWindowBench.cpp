// The whole Quorvel window, started as its entry point starts it, sending
// through its URL box: quorvel_window_bench URL DELAY_MS SENDS. DELAY_MS is
// the time between the first paint and the first key press.
#include "App.h"
#include "MainWindow.h"
#include "Program.h"
#include "RequestBuilderView.h"
#include "WindowProbe.h"

#include <QLineEdit>
#include <QTest>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s URL DELAY_MS SENDS\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int delayMs = std::atoi(argv[2]);
    const int sends = std::atoi(argv[3]);
    int appArgc = 1;
    const auto app = Quorvel::Program::BuildApp(appArgc, argv);
    app->Initialize();
    app->OnFrameworkInitializationCompleted();
    Quorvel::MainWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<Quorvel::MainWindow*>(widget))
            window = main;
    }
    WindowProbe probe(window);
    probe.WaitUntilShown(delayMs);
    QLineEdit* urlBox = window->findChild<Quorvel::UI::RequestBuilderView*>()->UrlInput;
    for (int i = 0; i < sends; ++i) {
        urlBox->setText(url);
        bool started = false;
        probe.Measure(
            [&] {
                QTest::keyClick(urlBox, Qt::Key_Return);
                started = window->CurrentSend() != nullptr;
            },
            [&] { return started && window->CurrentSend() == nullptr; });
    }
    return 0;
}
