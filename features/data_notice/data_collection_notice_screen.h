#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orbvane {

class AppLocalizations;
class AppButton;

// The full-screen notice that the app collects no personal data: an
// illustration, the title, the body and two text buttons, "MORE" (the web
// page about it) and "GOT IT", which has the focus, so Return acknowledges
// at once. The app's background shows through. It only shows and forwards:
// DataCollectionNoticeModel does the work.
class DataCollectionNoticeScreen : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> acknowledge;
        std::function<void()> more;
    };

    DataCollectionNoticeScreen(const AppLocalizations& texts, Actions actions, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeColumn();

    QVBoxLayout* _text;
    Actions _actions;
    AppButton* _gotIt;
};

} // namespace orbvane
