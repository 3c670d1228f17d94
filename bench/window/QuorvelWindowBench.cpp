// The whole Quorvel window, started as its entry point starts it, sending
// through its URL box: quorvel_window_bench URL DELAY_MS SENDS. DELAY_MS is
// the time between the first paint and the first key press.
#include "QuorvelWindow.h"
#include "RequestBuilderView.h"
#include "WindowProbe.h"

#include <QLineEdit>

int main(int argc, char** argv)
{
    const std::optional<WindowBenchArguments> arguments = WindowBenchArguments::Parse(argc, argv);
    if (!arguments)
        return 2;
    std::unique_ptr<Quorvel::App> app;
    Quorvel::MainWindow* window = StartQuorvelWindow(app, argv);
    QLineEdit* urlBox = window->findChild<Quorvel::UI::RequestBuilderView*>()->UrlInput;
    WindowProbe probe(window);
    probe.MeasureSends(*arguments, urlBox, [&] { return window->CurrentSend() != nullptr; });
    return 0;
}
