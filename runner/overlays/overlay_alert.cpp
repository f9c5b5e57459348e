/*
 * Supplies the fixed Russian texts of the permission alerts and shows them in a message box. The
 * text functions are separate from show, so the wording can be read without opening a box.
 */
#include "runner/overlays/overlay_alert.h"

#include <QMessageBox>
#include <QPushButton>

namespace orbvane {

QString OverlayAlert::title(Kind kind)
{
    // Any kind other than accessibility gets the screen recording text; a new kind needs its own
    // branch here and in informativeText.
    return kind == Kind::accessibility ? QStringLiteral("Нужно разрешение «Универсальный доступ»")
                                       : QStringLiteral("Нужно разрешение «Запись экрана»");
}

QString OverlayAlert::informativeText(Kind kind)
{
    if (kind == Kind::accessibility) {
        return QStringLiteral("Длинный снимок листает экран за вас, а для этого X-сервер должен поддерживать XTest.\n"
                              "Откройте настройки X-сервера или сеанса рабочего стола →\n"
                              "включите расширение XTest и повторите.");
    }
    return QStringLiteral("Рабочий стол не отдал снимок экрана — ни X-сервер, ни портал снимков экрана.\n"
                          "Откройте: Настройки → Конфиденциальность → Снимки экрана →\n"
                          "разрешите их Halvora Connect и перезапустите приложение.");
}

QString OverlayAlert::openSettingsButton()
{
    return QStringLiteral("Открыть настройки");
}

QString OverlayAlert::cancelButton()
{
    return QStringLiteral("Отмена");
}

void OverlayAlert::show(Kind kind)
{
    // The title serves as both the window title and the main text.
    auto* box = new QMessageBox(QMessageBox::Warning, title(kind), title(kind));
    box->setInformativeText(informativeText(kind));
    box->addButton(openSettingsButton(), QMessageBox::AcceptRole);
    box->addButton(cancelButton(), QMessageBox::RejectRole);
    // The box has no parent and open() returns at once, so it has to delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace orbvane
