/*
 * Draws random numbers from a generator that is securely seeded once, at construction.
 */
#include "core/vpn/random_source.h"

namespace orbvane {

SystemRandomSource::SystemRandomSource() : _generator(QRandomGenerator::securelySeeded()) {}

quint64 SystemRandomSource::below(quint64 bound)
{
    // The upper end is excluded: a bound of 6 gives 0 to 5, so the bound must be at least 1.
    return _generator.bounded(quint64(0), bound);
}

} // namespace orbvane
