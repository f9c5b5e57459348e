#pragma once

#include <memory>

namespace orbvane {

class Executors;
class FlagNotifier;
class PreferenceStore;
class ResetTickNotifier;
class ViewerServices;

// What the file manager keeps for the whole run: its tab's reset tick, the
// file viewers' services and the hidden-files switch.
class FileManagerState {
public:
    // `executors` must outlive it.
    explicit FileManagerState(Executors& executors);
    ~FileManagerState();
    FileManagerState(const FileManagerState&) = delete;
    FileManagerState& operator=(const FileManagerState&) = delete;

    // Advanced when the file manager's tab is chosen: it goes back to its root.
    ResetTickNotifier& folderBrowserResetTick() { return *_folderBrowserResetTick; }
    // The file viewers' photo cache and the folder archive entries open from.
    ViewerServices& viewers() { return *_viewers; }
    // Off until loadShowHiddenFiles(); the file manager changes it.
    FlagNotifier& showHiddenFiles() { return *_showHiddenFiles; }
    // Sets showHiddenFiles() to the stored "fb_show_hidden".
    void loadShowHiddenFiles(PreferenceStore& preferences);

private:
    // Declared in the order of construction.
    std::unique_ptr<ResetTickNotifier> _folderBrowserResetTick;
    std::unique_ptr<ViewerServices> _viewers;
    std::unique_ptr<FlagNotifier> _showHiddenFiles;
};

} // namespace orbvane
