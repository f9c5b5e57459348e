#pragma once

namespace orbvane {

// Makes the C allocator keep large freed blocks for reuse. Transfers hand
// megabyte buffers from the socket to the disk writer many times a second;
// with the allocator's defaults each of them is a fresh mapping (or heap top
// given back and taken again), and the page faults of touching it cost more
// than the copy itself. Called once at the start of a program, before its
// threads start.
void keepFreedMemoryForReuse();

} // namespace orbvane
