#pragma once

#include <QWidget>

namespace orbvane {

class AppContainer;

// The app's root view: the shell that hosts the tabs and screens.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppContainer& container, QWidget* parent = nullptr);

private:
    AppContainer& _container;
};

} // namespace orbvane
