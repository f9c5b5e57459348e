#pragma once

#include <QString>
#include <QStringView>

namespace orbvane {

// The kit's own words (the back arrow's tooltip, a field's clear and show
// buttons, a retry action), in the app's fifteen languages, as a toolkit
// brings them for its controls. Screens' own texts come from the catalogue.
struct KitTexts {
    QString back;
    QString close;
    QString clear;
    QString show;
    QString hide;
    QString retry;

    // The words in LANGUAGE ("ru", "ar", ...); English for any other code.
    static KitTexts of(QStringView language);
};

} // namespace orbvane
