// The yardstick for the header value box: a plain QLineEdit, its length
// limit lifted, alone at the top of a window of the main window's size, in
// the program's font and style.
// plain_line_edit_bench paste CHARS | key CHARS KEYS
#include "TextBoxDrive.h"

#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font = QApplication::font();
    font.setFamilies({u"Inter"_s});
    QApplication::setFont(font);

    QWidget window;
    window.resize(1100, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QLineEdit();
    box->setMaxLength(std::numeric_limits<int>::max());
    layout->addWidget(box);
    layout->addStretch(1);
    window.show();

    WindowProbe probe(&window);
    if (!RunTextBoxMode(probe, box, argc, argv)) {
        std::fprintf(stderr, "usage: %s paste CHARS | key CHARS KEYS\n", argv[0]);
        return 2;
    }
    return 0;
}
