#include "core/util/allocator_tuning.h"

#include <malloc.h>

namespace orbvane {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks up to 4 MiB (a transfer's buffers are 1 MiB at most) come
    // from the heap, and up to 16 MiB of free heap top stays mapped: enough
    // for the buffers in flight, little enough to keep a relay agent's peak
    // memory low. Setting either also stops the allocator's own adjustment,
    // which would lower them again after a burst of small blocks.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

} // namespace orbvane
