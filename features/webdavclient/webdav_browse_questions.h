#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

class RemoteFolderPickerModel;
class RemoteSizeModel;

// What the remote browser asks of the person in front of it besides opening
// files: KitWebDavBrowseQuestions answers with the kit's dialogs, tests and
// the devtool record and answer from a script.
class WebDavBrowseQuestions {
public:
    virtual ~WebDavBrowseQuestions() = default;
    // True only for ACTION pressed.
    virtual QCoro::Task<bool> confirm(QString question, QString action) = 0;
    // A one-line text (a folder name), or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> promptText(QString title, QString label) = 0;
    // The folder chosen in PICKER (its shown folder), or none.
    virtual QCoro::Task<std::optional<QString>> pickRemoteFolder(RemoteFolderPickerModel& picker) = 0;
    // Shows SIZE until the user closes it; returns at once.
    virtual void showSize(std::shared_ptr<RemoteSizeModel> size) = 0;
};

} // namespace orbvane
