#pragma once

#include "features/webdavclient/remote_folder_picker_model.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_questions.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace orbvane {
class RemoteSizeModel;
}

namespace orbvane::test {

// The remote browser's questions answered from a script (tests, the
// devtool): the confirmation, the folder name, the folder picker walked
// by names from the connection's root, and the size dialog kept for
// reading. Each question is recorded.
class RecordingWebDavBrowseQuestions : public WebDavBrowseQuestions {
public:
    QCoro::Task<bool> confirm(QString question, QString action) override;
    QCoro::Task<std::optional<QString>> promptText(QString title, QString label) override;
    QCoro::Task<std::optional<QString>> pickRemoteFolder(RemoteFolderPickerModel& picker) override;
    void showSize(std::shared_ptr<RemoteSizeModel> size) override;

    // Answers of the confirmation and the name prompt (none: cancelled).
    bool yes = false;
    std::optional<QString> name;
    // The folder picked: "/", "/sub/", "/sub/inner/" walked from the root;
    // none cancels. A name the picker does not list cancels too.
    std::optional<QString> pickPath;
    // How long the picker may take to list one folder.
    int pickerLimitMs = 20'000;

    QStringList questions;
    QStringList prompts;
    // Every listed state of the picker, in the order it was shown.
    QList<RemoteFolderPickerView> pickerViews;
    // The name the picker did not list, when the walk stopped at one.
    std::optional<QString> unlisted;
    std::shared_ptr<RemoteSizeModel> size;

private:
    QCoro::Task<bool> listed(RemoteFolderPickerModel& picker);
};

} // namespace orbvane::test
