/*
 * Loads libmpv at run time with dlopen() and fills one function pointer for each entry point the
 * player calls. A table pairs each symbol name with the address of its member, and one loop looks
 * them up in order. _handle is set only after the last lookup succeeds, so it doubles as the
 * success flag; on failure _why holds the reason instead.
 */
#include "features/viewers/mpv_library.h"

#include <dlfcn.h>

namespace orbvane {
namespace {

#ifndef ORBVANE_MPV_SONAME
#define ORBVANE_MPV_SONAME "libmpv.so.2"
#endif

} // namespace

MpvLibrary::MpvLibrary() : MpvLibrary(ORBVANE_MPV_SONAME) {}

MpvLibrary::MpvLibrary(const char* fileName)
{
    // Kept loaded after the last player closes it: unloading and loading
    // again would pay the whole start-up cost once more.
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        // dlerror() also clears the message it returns, so it is read before any other dl call.
        _why = QString::fromLocal8Bit(::dlerror());
        return;
    }
    // The casts drop the signatures, so nothing checks that a symbol name belongs to its member: a
    // new entry needs both right.
    const std::pair<const char*, void**> entries[] = {
        {"mpv_create", reinterpret_cast<void**>(&create)},
        {"mpv_initialize", reinterpret_cast<void**>(&initialize)},
        {"mpv_terminate_destroy", reinterpret_cast<void**>(&terminateDestroy)},
        {"mpv_set_option_string", reinterpret_cast<void**>(&setOptionString)},
        {"mpv_set_property", reinterpret_cast<void**>(&setProperty)},
        {"mpv_observe_property", reinterpret_cast<void**>(&observeProperty)},
        {"mpv_command", reinterpret_cast<void**>(&command)},
        {"mpv_wait_event", reinterpret_cast<void**>(&waitEvent)},
        {"mpv_set_wakeup_callback", reinterpret_cast<void**>(&setWakeupCallback)},
        {"mpv_render_context_create", reinterpret_cast<void**>(&renderContextCreate)},
        {"mpv_render_context_free", reinterpret_cast<void**>(&renderContextFree)},
        {"mpv_render_context_render", reinterpret_cast<void**>(&renderContextRender)},
        {"mpv_render_context_update", reinterpret_cast<void**>(&renderContextUpdate)},
        {"mpv_render_context_set_update_callback", reinterpret_cast<void**>(&renderContextSetUpdateCallback)},
    };
    for (const auto& [name, slot] : entries) {
        *slot = ::dlsym(handle, name);
        if (!*slot) {
            _why = QStringLiteral("%1 has no %2").arg(QLatin1String(fileName), QLatin1String(name));
            ::dlclose(handle);
            // Members found before the gap keep their values, so callers go by loaded() and not by
            // a single pointer.
            return;
        }
    }
    _handle = handle;
}

MpvLibrary::~MpvLibrary()
{
    if (_handle)
        ::dlclose(_handle);
}

} // namespace orbvane
