#include "runner/app_picker.h"

#include "runner/desktop_entry.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>

namespace orbvane {

QCoro::Task<QVariant> AppPicker::pick()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        co_return QVariant();
    // Owned here, not deleted on close: the answer is read after the
    // dialog has finished.
    const auto dialog = std::make_unique<QFileDialog>();
    dialog->setWindowTitle(QStringLiteral("Выберите приложение"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("*.desktop"));
    dialog->setDirectory(QString::fromLatin1(kStartFolder));
    // Our own dialog everywhere, so the title and the button text are ours.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Modal for the whole application, without a loop of its own: the
    // answer comes when the dialog finishes.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    auto finished = qCoro(dialog.get(), &QDialog::finished);
    const int result = co_await std::move(finished);
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return QVariant();
    co_return answerFor(chosen.first());
}

QVariantMap AppPicker::answerFor(const QString& desktopFile)
{
    const QString fileName = QFileInfo(desktopFile).completeBaseName();
    const auto entry = DesktopEntry::read(desktopFile);
    const QString executable = entry ? entry->executableName() : QString();
    const QString name = entry ? entry->name : QString();
    return {
        {QStringLiteral("packageName"), executable.isEmpty() ? fileName : executable},
        {QStringLiteral("appName"), name.isEmpty() ? fileName : name},
        {QStringLiteral("uid"), qint64(0)},
        {QStringLiteral("isSystem"), false},
    };
}

} // namespace orbvane
