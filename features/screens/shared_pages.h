#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace orbvane {

class Screen;
struct ScreenContext;

// A page that any screen can open over itself by name (the QR scanner),
// besides the names the screen itself opens.
struct SharedPage {
    QString name;
    QWidget* (*create)(const ScreenContext& context);
};

// The shared pages, in the order they are listed.
const QList<SharedPage>& sharedPages();

// What SCREEN opens by name: its own names, then the shared pages'.
QStringList openNamesOf(const Screen& screen);
// Opens NAME on SCREEN: a shared page is pushed over it through CONTEXT's
// pages; any other name goes to the screen. False for an unknown name.
bool openOn(Screen& screen, const ScreenContext& context, const QString& name);

} // namespace orbvane
