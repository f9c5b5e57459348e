#pragma once

#include <QStringList>
#include <QWidget>

namespace orbvane {

struct ScreenContext;

// The page of a route: a thin view that binds a view-model to the kit.
// Besides its page it can open what it owns by name (a sheet, a dialog, a
// menu, a pushed page), so the devtool and the tests reach each of them.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(const ScreenContext& context, QWidget* parent = nullptr);

    // The names open() takes, in the order the screen shows them.
    virtual QStringList openNames() const { return {}; }
    // Opens NAME; false for a name the screen does not have.
    virtual bool open(const QString& name);

protected:
    const ScreenContext& context() const { return _context; }

private:
    const ScreenContext& _context;
};

} // namespace orbvane
