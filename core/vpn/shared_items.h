#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace orbvane {

// Files or text another app shared into this one, waiting to be taken, and
// whether the user is to pick the folder they go to.
struct SharedItems {
    bool chooseFolder = false;
    QStringList files;
    QString text;

    friend bool operator==(const SharedItems&, const SharedItems&) = default;

    // Keys "chooseFolder", "files", "text".
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
