#pragma once

#include "features/settings/settings_model.h"
#include "features/widgets/modal_overlay.h"

#include <QCoroTask>
#include <QList>

#include <functional>

namespace orbvane {

class AppButton;
class DialogCard;
class ListTile;

// The About dialog: the app's name and version, a legal line, the
// description, the author, then the links to the maker's pages (the first
// focused) and a close button.
class AboutDialog : public ModalOverlay {
    Q_OBJECT
public:
    using OpenLink = std::function<void(const QUrl&)>;

    AboutDialog(QWidget* anchor, const AboutInfo& info, OpenLink open, const QString& closeText);

    QList<ListTile*> links() const { return _links; }
    QRect panelRect() const override;

    // Shows INFO over the window of ANCHOR; completes once closed.
    static QCoro::Task<void> show(QWidget* anchor, AboutInfo info, OpenLink open, QString closeText);

protected:
    void layoutPanel() override;

private:
    DialogCard* _card;
    QList<ListTile*> _links;
};

} // namespace orbvane
