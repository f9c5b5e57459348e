#pragma once

#include "core/fileserver/index_entry_map.h"

namespace orbvane {

// Another device's index as read from its wire form.
struct RemoteIndex {
    qint64 version = 0;
    IndexEntryMap files;
    // The peer sends file bodies end-to-end encrypted.
    bool enc = false;

    friend bool operator==(const RemoteIndex&, const RemoteIndex&) = default;
};

} // namespace orbvane
