#pragma once

#include <QString>
#include <optional>

namespace orbvane {

// Where an automatic choice may look. Not stored.
enum class AutoScope { all, foreign, russia };

// "__auto__" and "__auto_foreign__": foreign, "__auto_all__": all,
// "__auto_ru__": russia; none for any other id.
std::optional<AutoScope> autoScopeOfId(const std::optional<QString>& id);

} // namespace orbvane
