#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace orbvane {

// The app's screenshot hook. The runner's own screenshot buttons take and
// save screenshots, so on this desktop the hook takes no picture.
class ScreenShooter {
public:
    static QCoro::Task<std::optional<QString>> capture(QString root);
};

} // namespace orbvane
