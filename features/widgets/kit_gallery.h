#pragma once

#include "l10n/app_localizations.h"

#include <QScrollArea>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace orbvane {

class AppMenu;
class QtTimerSource;

// A page that shows every widget of the kit in each of its states
// (enabled, disabled, selected, with an error, obscured, focused where the
// focused look can be shown without focus), one section per widget, for
// looking at the kit as a whole in both themes and both directions. The
// modal views show their panel inline and open for real from a button.
// Only the developer tool and the tests draw it; it is no page of the app.
class KitGallery : public QScrollArea {
    Q_OBJECT
public:
    explicit KitGallery(const AppLocalizations& texts, QWidget* parent = nullptr);
    ~KitGallery() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QVBoxLayout& section(const QString& title);
    void addButtons();
    void addSelectionControls();
    void addListsAndCards();
    void addTextFields();
    void addChips();
    void addBadgesAndDividers();
    void addMenus();
    void addDialogs();
    void addSheetAndSnackBar();
    void addProgressAndBars();
    void addBanners();
    // Draws the sample menu into its picture (a menu is a window of its own
    // and cannot sit in the page).
    void paintMenuPreview();

    AppLocalizations _texts;
    std::unique_ptr<QtTimerSource> _timers;
    QWidget* _page;
    QVBoxLayout* _sections;
    AppMenu* _sampleMenu = nullptr;
    QLabel* _menuPreview = nullptr;
    QWidget* _focusedField = nullptr;
};

} // namespace orbvane
