#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orbvane {

class AppLocalizations;
class AppButton;

// The full-screen notice that the app collects no personal data: an
// illustration, the title, the body and two text buttons, "MORE" (the web
// page about it, in the browser) and "GOT IT", which has the focus, so
// Return acknowledges at once. The app's background shows through.
class DataCollectionNoticeScreen : public QWidget {
    Q_OBJECT
public:
    DataCollectionNoticeScreen(const AppLocalizations& texts, std::function<void()> onAcknowledge,
                               QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeColumn();

    QVBoxLayout* _text;
    std::function<void()> _onAcknowledge;
    AppButton* _gotIt;
};

} // namespace orbvane
