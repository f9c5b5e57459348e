#pragma once

#include <QList>
#include <QString>

namespace orbvane {

// One row of a picker sheet: a radio mark, the label and an optional
// description.
struct SettingsChoice {
    QString label;
    QString description;
    bool selected = false;

    friend bool operator==(const SettingsChoice&, const SettingsChoice&) = default;
};

// What a picker sheet of the settings shows: an optional heading and
// explanation above the rows, an optional hint below them. The sheet ends
// with the index of the row picked, or none when it was dismissed.
struct SettingsChoices {
    QString heading;
    QString explanation;
    QList<SettingsChoice> rows;
    QString hint;
    // Below the rows when there are none to pick but the first (a camera
    // list without cameras).
    QString note;
    // A thin divider after the first row (the language sheet's system row).
    bool dividerAfterFirst = false;

    friend bool operator==(const SettingsChoices&, const SettingsChoices&) = default;
};

} // namespace orbvane
