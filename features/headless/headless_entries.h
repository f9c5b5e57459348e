#pragma once

#include "features/headless/headless_app.h"

#include <QCoroTask>

#include <memory>

namespace orbvane {

class ChannelMessenger;

// Entries a host may start without the app's window, each over its own
// channel towards the host and its own container (HeadlessApp). None
// raises to its host: every failure ends as a "failed" call with a text.
// The desktop runner starts none of them.

// "orbvane/overlay_action": asks "getAction" ("repair" repairs, anything
// else, no answer or a failed call changes server), runs it, then "done";
// a failure sends "failed" with its text.
QCoro::Task<void> overlayActionMain(ChannelMessenger& host, HeadlessOptions options);

// "orbvane/remote_autostart": brings up, all at once, every slot whose
// remote-access autostart is on (its file server started, remote access on)
// and sends "started" with how many are up; "idle" when none is flagged,
// "failed" "ни один слот не поднялся" when none came up. After "started"
// the app is handed back so the file servers keep running; otherwise none.
QCoro::Task<std::unique_ptr<HeadlessApp>> remoteAutoStartMain(ChannelMessenger& host, HeadlessOptions options);

// "orbvane/notes_paste": asks "getSlot" until no answer ("" is the active
// slot), pastes the clipboard into each slot's "#notes" and sends "done"
// {saved, message} for each, then "allDone"; a failure sends "failed".
QCoro::Task<void> notesPasteMain(ChannelMessenger& host, HeadlessOptions options);

} // namespace orbvane
