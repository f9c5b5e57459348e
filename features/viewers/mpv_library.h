#pragma once

#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

namespace orbvane {

// libmpv's entry points, looked up when a player is made instead of bound
// when the process starts. The library brings some two hundred libraries of
// its own (decoders, filters, outputs); bound at start, loading them cost
// every process that links the app (the app, the developer tool, each test
// program) a fifth of a second before anything was shown or played. Once
// loaded the library stays, so later players find it at once.
class MpvLibrary {
public:
    // The library under the run-time name of the one built against.
    MpvLibrary();
    // FILE_NAME instead, as dlopen() finds it.
    explicit MpvLibrary(const char* fileName);
    ~MpvLibrary();
    MpvLibrary(const MpvLibrary&) = delete;
    MpvLibrary& operator=(const MpvLibrary&) = delete;

    // False when the library or one of its entry points is missing; why()
    // then says which.
    bool loaded() const { return _handle != nullptr; }
    const QString& why() const { return _why; }

    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_set_property) setProperty = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&::mpv_render_context_free) renderContextFree = nullptr;
    decltype(&::mpv_render_context_render) renderContextRender = nullptr;
    decltype(&::mpv_render_context_update) renderContextUpdate = nullptr;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;

private:
    void* _handle = nullptr;
    QString _why;
};

} // namespace orbvane
