// The whole Quorvel window, started as its entry point starts it:
//   quorvel_workspace_bench open FOLDER CLICKS
//     opens FOLDER through the folder picker (Ctrl+O, the path typed into
//     the picker, its Open button clicked), then clicks CLICKS files in the
//     list, one after the other, each until its request is shown;
//   quorvel_workspace_bench paste CHARS | key CHARS KEYS
//     the first header value box, as TextBoxDrive.h drives it.
// It drives only what a user sees (the picker, points on the screen, the
// focused control), so the same source measures any build of the window.
#include "QuorvelWindow.h"
#include "RequestBuilderView.h"
#include "TextBoxDrive.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

QFileDialog* OpenPicker()
{
    return qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
}

void OpenAndClick(WindowProbe& probe, QWidget* window, const QString& folder, int clicks)
{
    probe.WaitUntilShown(300);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_O,
                    Qt::ControlModifier);
    while (!OpenPicker())
        probe.Idle(5);
    QFileDialog* picker = OpenPicker();
    picker->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(folder);
    // The time a user takes to reach the button; the picker's own listing settles.
    probe.Idle(500);
    auto* open = picker->findChild<QDialogButtonBox*>(u"buttonBox"_s)->button(QDialogButtonBox::Open);
    auto* folderName = window->findChild<QLabel*>(u"folderNameText"_s);
    const QString expected = QFileInfo(QDir::cleanPath(folder)).fileName().toUpper();
    std::printf("open ");
    probe.Measure([open] { QTest::mouseClick(open, Qt::LeftButton); },
                  [folderName, expected] { return folderName->isVisible() && folderName->text() == expected; });
    probe.Idle(300);

    // Points a little more than a row apart down the list, so each click
    // lands on another file whatever the rows' height.
    auto* newRequest = window->findChild<QPushButton*>(u"newRequestButton"_s);
    const int listTop = newRequest->mapTo(window, QPoint(0, newRequest->height())).y() + 20;
    QLineEdit* url = window->findChild<Quorvel::UI::RequestBuilderView*>()->UrlInput;
    for (int i = 0; i < clicks; ++i) {
        const QPoint point(100, listTop + 40 * (i % 12));
        QWidget* target = window->childAt(point);
        const QString before = url->text();
        std::printf("click ");
        probe.Measure([&] { QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, point)); },
                      [url, before] { return url->text() != before; });
        probe.Idle(100);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<Quorvel::App> app;
    Quorvel::MainWindow* window = StartQuorvelWindow(app, argv);
    WindowProbe probe(window);
    if (argc == 4 && std::strcmp(argv[1], "open") == 0) {
        OpenAndClick(probe, window, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (RunTextBoxMode(probe, window->findChild<QLineEdit*>(u"ValueInput"_s), argc, argv))
        return 0;
    std::fprintf(stderr, "usage: %s open FOLDER CLICKS | paste CHARS | key CHARS KEYS\n", argv[0]);
    return 2;
}
