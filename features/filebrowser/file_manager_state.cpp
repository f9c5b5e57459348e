/*
 * Creates the three long-lived objects together with the state, while the stored hidden-files
 * choice is read by a separate call.
 */
#include "features/filebrowser/file_manager_state.h"

#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/vpn/flag_notifier.h"
#include "features/shell/reset_tick_notifier.h"
#include "features/viewers/viewer_image_cache.h"

namespace orbvane {

FileManagerState::FileManagerState(Executors& executors)
    : _folderBrowserResetTick(std::make_unique<ResetTickNotifier>()),
      _viewers(std::make_unique<ViewerServices>(executors)), _showHiddenFiles(std::make_unique<FlagNotifier>())
{
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// forward-declares them.
FileManagerState::~FileManagerState() = default;

void FileManagerState::loadShowHiddenFiles(PreferenceStore& preferences)
{
    _showHiddenFiles->set(preferences.value(prefkeys::kShowHiddenFiles));
}

} // namespace orbvane
