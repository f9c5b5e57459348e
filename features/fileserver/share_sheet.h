#pragma once

#include "features/fileserver/kit_panel_questions.h"
#include "features/fileserver/share_sheet_model.h"

#include <QCoroTask>
#include <QWidget>

class QVBoxLayout;

namespace orbvane {

struct ScreenContext;

// The body of a folder's share sheet: binds a ShareSheetModel; rebuilt on
// every change of what it shows.
class ShareSheet : public QWidget {
    Q_OBJECT
public:
    ShareSheet(const ScreenContext& context, const QString& path, QWidget* parent = nullptr);

    ShareSheetModel& model() { return _model; }

signals:
    void done();

private:
    void showState();

    const ScreenContext& _context;
    KitPanelQuestions _questions;
    ShareSheetModel _model;
    QVBoxLayout* _column;
    std::optional<ShareSheetView> _shown;
};

// Shows the share sheet of the folder at PATH over ANCHOR; completes when
// it closes.
QCoro::Task<void> openShareSheet(const ScreenContext& context, QWidget* anchor, QString path);

} // namespace orbvane
