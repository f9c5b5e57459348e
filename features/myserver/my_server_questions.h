#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbvane {

// One text field of a form dialog.
struct FormField {
    // The field's object and accessible name.
    QString name;
    QString label;
    QString text;
    QString hint;
    bool number = false;
    // Lines of text the box shows; above one, Return starts a new line.
    int lines = 1;
};

// Why a form's values cannot close it: the refused field (its hint then
// shows in the error colour), or none for a line under every field.
struct FormRefusal {
    std::optional<int> field;
    QString text;
};

// A dialog of text fields with Cancel and Save. Save closes it with the
// values as typed unless `check` refuses them; a refused form stays open.
struct FormPrompt {
    QString name;
    QString title;
    // Small text above the fields.
    QString note;
    QList<FormField> fields;
    QString save;
    std::function<std::optional<FormRefusal>(const QStringList& values)> check;
};

struct ConfirmPrompt {
    QString title;
    QString message;
    QString confirm;
    bool destructive = false;
};

// One entry of a choice sheet.
struct ChoiceEntry {
    QString value;
    QString title;
    QString subtitle;
    // A divider stands before this entry.
    bool dividerBefore = false;
};

struct ChoiceSheet {
    QString heading;
    QList<ChoiceEntry> entries;
    QString selected;
};

// What the my-server page asks and shows outside its own page: the screen
// answers with the kit's dialogs, sheets, QR dialog and snack bars, tests
// and the devtool from a script. A dismissed question answers none.
class MyServerQuestions {
public:
    virtual ~MyServerQuestions();

    // The values as typed, or none on Cancel.
    virtual QCoro::Task<std::optional<QStringList>> askForm(FormPrompt prompt) = 0;
    virtual QCoro::Task<bool> confirm(ConfirmPrompt prompt) = 0;
    virtual QCoro::Task<std::optional<QString>> choose(ChoiceSheet sheet) = 0;
    virtual QCoro::Task<void> showQr(QString payload, QString caption, QString title) = 0;
    // The text the QR scanner read; none when the user left it.
    virtual QCoro::Task<std::optional<QString>> scanQr() = 0;
    // Dismisses the current snack bar first when HIDE_FIRST.
    virtual void showSnack(QString text, bool hideFirst) = 0;
};

} // namespace orbvane
