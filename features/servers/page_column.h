#pragma once

class QWidget;

namespace orbvane {

// The server pages' content column: CONTENT at most 720 wide, centred in a
// row that takes the page's width, so lists and forms stay readable in a
// wide window.
QWidget* pageColumn(QWidget* content, QWidget* parent);

} // namespace orbvane
