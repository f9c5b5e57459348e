#pragma once

#include "features/routing/server_picker_model.h"

#include <QAbstractButton>

namespace orbvane {

class AppTheme;

// One choice or server of the picker's sheet: a radio mark (filled for the
// chosen entry), the title in the colour its meaning gives it and an
// optional subtitle (the red "no internet" line, the amber legacy line).
// Read as a check-able button that is checked when chosen.
class PickerEntryTile : public QAbstractButton {
    Q_OBJECT
public:
    PickerEntryTile(PickerEntry entry, bool russianAccent, QWidget* parent = nullptr);

    const PickerEntry& entry() const { return _entry; }

    // A meaning colour of the sheet as it reads on THEME's surfaces.
    static QColor readableColor(QRgb meaning, const AppTheme& theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    QFont titleFont() const;

    PickerEntry _entry;
    bool _russianAccent;
};

} // namespace orbvane
