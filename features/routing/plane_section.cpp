/*
 * Stacks a title over a control handed in by the caller, with the width capped and the height left
 * to the content.
 */
#include "features/routing/plane_section.h"

#include "features/routing/accent_title.h"

#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kPlaneTitleGap = 6;

} // namespace

PlaneSection::PlaneSection(const QString& title, QWidget* child, bool russianAccent, QWidget* parent)
    : QWidget(parent), _title(new AccentTitle(title, TextRole::LabelLarge, russianAccent, this)), _child(child)
{
    setMaximumWidth(maxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kPlaneTitleGap);
    column->addWidget(_title);
    // Reparenting makes the section the owner, so CHILD is deleted along with it. CHILD must not
    // be null.
    child->setParent(this);
    column->addWidget(child);
}

QString PlaneSection::title() const
{
    return _title->text();
}

} // namespace orbvane
