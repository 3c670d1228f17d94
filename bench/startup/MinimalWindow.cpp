// The yardstick for start-up: a plain Qt Widgets window of the same size with a
// handful of widgets, quitting after its first paint.
#include "FirstPaintQuit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    FirstPaintQuit quit;
    app.installEventFilter(&quit);

    QWidget window;
    window.resize(1100, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox();
    combo->addItems({u"GET"_s, u"POST"_s});
    layout->addWidget(combo);
    layout->addWidget(new QLineEdit());
    layout->addWidget(new QPushButton(u"Send"_s));
    auto* tabs = new QTabWidget();
    tabs->addTab(new QLabel(u"Headers"_s), u"Headers"_s);
    layout->addWidget(tabs);
    layout->addWidget(new QLabel(u"Ready"_s));
    window.show();
    return app.exec();
}
