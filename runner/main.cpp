#include "app/app_library.h"
#include "channel/in_process_messenger.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    orbvane::InProcessMessenger messenger;
    orbvane::AppLibrary library(messenger.appEnd());
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Halvora Connect"));
    window.setCentralWidget(library.createRootView(&window));
    window.show();
    qInfo("Halvora Connect started");
    return app.exec();
}
