/*
 * Each question takes the next entry from the front of one queue, so answers must be queued in the
 * order the questions come. Information dialogs, snacks and share sheets are recorded and take
 * nothing from it.
 */
#include "tests/support/doubles/recording_folder_browser_questions.h"

#include <QFileInfo>

namespace orbvane::test {

QCoro::Task<bool> RecordingFolderBrowserQuestions::confirm(QString text, QString)
{
    lastDialog = std::make_pair(QString(), text);
    co_return take() == QLatin1String("yes");
}

QCoro::Task<std::optional<QString>> RecordingFolderBrowserQuestions::promptName(QString title, QString, QString initial)
{
    lastDialog = std::make_pair(title, initial);
    const QString answer = take();
    // An entry of the wrong kind answers none but is used up all the same; "text:" alone gives an
    // empty name.
    if (!answer.startsWith(QLatin1String("text:")))
        co_return std::nullopt;
    co_return answer.mid(5);
}

QCoro::Task<std::optional<QString>>
RecordingFolderBrowserQuestions::pickFolder(QString root, int count, QString confirmLabel, bool includeHidden)
{
    picks.append({root, QString::number(count), confirmLabel, includeHidden ? QStringLiteral("hidden") : QString()});
    const QString answer = take();
    if (!answer.startsWith(QLatin1String("pick:")))
        co_return std::nullopt;
    // A relative path is resolved against the current directory.
    co_return QFileInfo(answer.mid(5)).absoluteFilePath();
}

void RecordingFolderBrowserQuestions::showInfo(const QString& title, const QString& text)
{
    infos.append(title + u'|' + text);
    lastDialog = std::make_pair(title, text);
}

void RecordingFolderBrowserQuestions::updateInfo(const QString& text)
{
    infos.append(text);
    // Keeps the title and replaces the text; with no dialog recorded yet, the update stands in
    // infos alone.
    if (lastDialog)
        lastDialog->second = text;
}

void RecordingFolderBrowserQuestions::snack(const QString& text)
{
    snacks.append(text);
}

void RecordingFolderBrowserQuestions::openShareSheet(const QString& path)
{
    shareSheets.append(path);
}

QString RecordingFolderBrowserQuestions::take()
{
    // front() on an empty deque is undefined; the null string returned instead matches no expected
    // answer.
    if (answers.empty())
        return {};
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace orbvane::test
