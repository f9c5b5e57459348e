// The form dialog with a multi-line field among one-line fields: Return
// moves on from a one-line field into the multi-line one, breaks a line
// there, and Save closes with every value as typed.
#include "features/account/account_form_dialog.h"
#include "features/widgets/app_text_field.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/kit_stage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace orbvane {
namespace {

using test::KitStage;
using test::runTask;

AccountFormDialog::Options linkForm(bool linkFirst)
{
    AccountFormDialog::Options options;
    options.name = QStringLiteral("linkForm");
    options.title = QStringLiteral("Paste link");
    AccountFormDialog::Field name{QStringLiteral("nameField"), QStringLiteral("Name"), QString(), QString()};
    AccountFormDialog::Field link{QStringLiteral("linkField"), QStringLiteral("Link"), QStringLiteral("vless://a"),
                                  QStringLiteral("vless://…")};
    // This makes the field multi-line; the name field keeps the default and stays one-line.
    link.lines = 3;
    options.fields = linkFirst ? QList{link, name} : QList{name, link};
    // Cancel carries an empty QVariant as its answer. Save carries none, so its answer comes from
    // the setSubmit() callback.
    options.buttons = {{QStringLiteral("cancel"), QStringLiteral("Cancel"), AppButton::Kind::Text, QVariant()},
                       {QStringLiteral("save"), QStringLiteral("Save"), AppButton::Kind::Filled, std::nullopt}};
    return options;
}

TEST(AccountFormDialog, MultiLineFieldTakesReturnAndSavesItsLines)
{
    KitStage stage(AppTheme::light(), QSize(400, 700));
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(QStringLiteral("en")));
    auto* dialog = new AccountFormDialog(&stage.page(), linkForm(false), texts);
    // The value returned here becomes the dialog's answer, so the last check sees what the editors
    // held.
    dialog->setSubmit([](AccountFormDialog& form) -> std::optional<QVariant> {
        return QVariant(QStringList{form.value(0), form.value(1)});
    });
    // The task is kept and not yet waited for: the dialog has to stay open while the keys below
    // are sent, and runTask() collects the answer at the end.
    auto asking = AccountFormDialog::ask(dialog);
    QApplication::processEvents();

    auto* name = qobject_cast<AppTextField*>(dialog->fieldWidget(0));
    auto* link = qobject_cast<AppTextField*>(dialog->fieldWidget(1));
    ASSERT_TRUE(name && link);
    EXPECT_FALSE(name->isMultiLine());
    ASSERT_TRUE(link->isMultiLine());
    EXPECT_EQ(link->visibleLines(), 3);
    EXPECT_EQ(link->text(), QStringLiteral("vless://a"));

    QTest::keyClicks(name->editor(), QStringLiteral("Dacha"));
    QTest::keyClick(name->editor(), Qt::Key_Return);
    // The test never focuses the link itself, so the focus can only come from Return in the name
    // field.
    EXPECT_TRUE(link->editor()->hasFocus());
    link->textEdit()->moveCursor(QTextCursor::End);
    QTest::keyClick(link->editor(), Qt::Key_Return);
    QTest::keyClicks(link->editor(), QStringLiteral("b"));
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible()) << "Return in the multi-line field must not submit";

    QTest::mouseClick(dialog->findChild<AppButton*>(QStringLiteral("save")), Qt::LeftButton);
    const std::optional<QVariant> answer = runTask(std::move(asking));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->toStringList(), (QStringList{QStringLiteral("Dacha"), QStringLiteral("vless://a\nb")}));
}

// A multi-line first field takes the keyboard when the dialog opens.
TEST(AccountFormDialog, MultiLineFirstFieldHasTheFocus)
{
    KitStage stage(AppTheme::light(), QSize(400, 700));
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(QStringLiteral("en")));
    auto* dialog = new AccountFormDialog(&stage.page(), linkForm(true), texts);
    auto asking = AccountFormDialog::ask(dialog);
    QApplication::processEvents();
    auto* link = qobject_cast<AppTextField*>(dialog->fieldWidget(0));
    ASSERT_TRUE(link && link->isMultiLine());
    EXPECT_TRUE(link->editor()->hasFocus());
    // Escape closes the dialog without an answer, so the task ends with an empty optional.
    QTest::keyClick(link->editor(), Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(asking)));
}

} // namespace
} // namespace orbvane
