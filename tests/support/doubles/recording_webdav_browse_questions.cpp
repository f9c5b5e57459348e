/*
 * Plays the user of the remote browser. The picker is driven through its own model:
 * pickRemoteFolder() enters one name at a time and listed() polls until that folder has loaded, so
 * each step acts on a finished listing.
 */
#include "tests/support/doubles/recording_webdav_browse_questions.h"

#include "features/webdavclient/remote_size_model.h"

#include <QCoroTimer>
#include <QDeadlineTimer>

#include <chrono>

namespace orbvane::test {

QCoro::Task<bool> RecordingWebDavBrowseQuestions::confirm(QString question, QString)
{
    questions << question;
    co_return yes;
}

QCoro::Task<std::optional<QString>> RecordingWebDavBrowseQuestions::promptText(QString title, QString label)
{
    prompts << title + QLatin1Char('|') + label;
    co_return name;
}

QCoro::Task<bool> RecordingWebDavBrowseQuestions::listed(RemoteFolderPickerModel& picker)
{
    // The limit starts afresh for each folder, so a deep path may take several times pickerLimitMs
    // in all.
    const QDeadlineTimer deadline(pickerLimitMs);
    while (picker.state().loading) {
        if (deadline.hasExpired())
            co_return false;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await std::move(pause);
    }
    pickerViews.append(picker.state());
    co_return true;
}

QCoro::Task<std::optional<QString>> RecordingWebDavBrowseQuestions::pickRemoteFolder(RemoteFolderPickerModel& picker)
{
    unlisted.reset();
    auto first = listed(picker);
    if (!co_await std::move(first) || !pickPath)
        co_return std::nullopt;
    // "/sub/inner/" gives the steps "sub" and "inner"; "/" gives none, so the folder shown first
    // is the answer.
    for (const QString& step : pickPath->split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!picker.enterName(step)) {
            unlisted = step;
            co_return std::nullopt;
        }
        auto next = listed(picker);
        if (!co_await std::move(next))
            co_return std::nullopt;
    }
    co_return picker.shown();
}

void RecordingWebDavBrowseQuestions::showSize(std::shared_ptr<RemoteSizeModel> shown)
{
    size = std::move(shown);
}

} // namespace orbvane::test
