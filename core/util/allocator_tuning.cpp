#include "core/util/allocator_tuning.h"

#include <malloc.h>

namespace orbvane {

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks up to 32 MiB (the allocator's own upper bound for this
    // setting) come from the heap, and up to 128 MiB of free heap top stays
    // mapped. Setting either also stops the allocator's own adjustment,
    // which would lower them again after a burst of small blocks.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

} // namespace orbvane
