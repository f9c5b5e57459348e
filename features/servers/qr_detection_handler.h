#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

// What the QR scan page does with each detection: the first present,
// non-empty text of the first detection that has one is the page's result,
// once; every detection after it is ignored.
class QrDetectionHandler {
public:
    // The result to close the page with, or none to keep scanning.
    std::optional<QString> onDetect(const QList<std::optional<QString>>& texts);
    bool isDone() const { return _done; }

private:
    bool _done = false;
};

} // namespace orbvane
