#pragma once

#include "features/widgets/app_button.h"
#include "features/widgets/modal_overlay.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace orbvane {

class DialogCard;
class ToneLabel;

// The account screens' dialogs: a title, lines of text, text fields (kit
// fields, or remote-control fields on a TV), an error line and a row of
// buttons. A button either closes with its value or submits: the submit
// check reads the fields and closes with a value or shows an error line.
class AccountFormDialog : public ModalOverlay {
    Q_OBJECT
public:
    struct Field {
        QString name;
        QString label;
        QString text;
        QString hint;
        bool obscured = false;
        // Arabic digits and Latin letters alike; 0: no limit.
        int maxLength = 0;
        // Lines of text the box shows; above one, a multi-line field that
        // takes Return as a new line (a pasted link or configuration).
        int lines = 1;
        // The hint stands under the box as a line of help (kept while the
        // field holds text) rather than inside the empty box.
        bool hintBelow = false;
    };
    struct Button {
        QString name;
        QString label;
        AppButton::Kind kind = AppButton::Kind::Text;
        // What the dialog closes with; none: it submits.
        std::optional<QVariant> value;
    };
    struct Options {
        QString name;
        QString title;
        QStringList lines;
        QList<Field> fields;
        QList<Button> buttons;
        // Remote-control fields in place of the kit's.
        bool tv = false;
        // Return in the last field submits; in an earlier one it moves on.
        bool returnSubmits = true;
    };
    // The value to close with, or the error line to show.
    using Submit = std::function<std::optional<QVariant>(AccountFormDialog& dialog)>;

    AccountFormDialog(QWidget* anchor, Options options, const AppLocalizations& texts);

    void setSubmit(Submit submit) { _submit = std::move(submit); }
    QString value(int field) const { return _values.value(field); }
    void setValue(int field, const QString& text);
    void focusField(int field);
    void setErrorText(const QString& text);
    QString errorText() const;
    // Adds WIDGET under the fields (a scan button, a note).
    void addExtra(QWidget* widget);
    QWidget* fieldWidget(int field) const { return _fieldWidgets.value(field); }

    static QCoro::Task<std::optional<QVariant>> ask(AccountFormDialog* dialog);

    QRect panelRect() const override;

protected:
    void layoutPanel() override;

private:
    void submit();

    Options _options;
    DialogCard* _card;
    QList<QWidget*> _fieldWidgets;
    QStringList _values;
    ToneLabel* _error;
    Submit _submit;
};

} // namespace orbvane
