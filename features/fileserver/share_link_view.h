#pragma once

#include "features/fileserver/share_sheet_model.h"

#include <QWidget>

namespace orbvane {

struct ScreenContext;

// One open folder link: its address with copy, share and QR buttons and
// its green label under them; "Connecting…" until the link's agent is
// connected and it has an address.
class ShareLinkView : public QWidget {
    Q_OBJECT
public:
    ShareLinkView(const ScreenContext& context, const ShareLinkRow& row, const QString& qrTitle,
                  QWidget* parent = nullptr);
};

} // namespace orbvane
