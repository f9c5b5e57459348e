#pragma once

#include <QCoroTask>
#include <QVariantMap>

namespace orbvane {

// Lets the user choose an application by its desktop entry, in a modal
// file dialog titled "Выберите приложение" whose accept button reads
// "Выбрать", starting in the system's applications folder.
class AppPicker {
public:
    static constexpr const char* kStartFolder = "/usr/share/applications";

    // The chosen application's map (answerFor), or null when the user
    // cancels or the process shows no widgets.
    static QCoro::Task<QVariant> pick();

    // {"packageName": the executable's file name (the file's own name
    //  without ".desktop" when the entry names none), "appName": the
    //  entry's Name (else that same name), "uid": 0, "isSystem": false}.
    static QVariantMap answerFor(const QString& desktopFile);
};

} // namespace orbvane
