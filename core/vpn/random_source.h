#pragma once

#include <QRandomGenerator>
#include <QtGlobal>

namespace orbvane {

// Where the weighted server draws take their numbers; tests script them.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A number in [0, bound); bound is at least 1.
    virtual quint64 below(quint64 bound) = 0;
};

// Seeded from the system once, so two runs do not repeat the same picks.
class SystemRandomSource : public RandomSource {
public:
    SystemRandomSource();
    quint64 below(quint64 bound) override;

private:
    QRandomGenerator _generator;
};

} // namespace orbvane
