#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace orbvane {

// The special server ids a default may hold besides a concrete server.
inline constexpr const char* kDirectServerId = "__direct__";
inline constexpr const char* kAutoForeignServerId = "__auto_foreign__";
inline constexpr const char* kGroupServerIdPrefix = "__group__:";
inline constexpr const char* kManagedServerIdPrefix = "managed-";

// One of "__auto__", "__auto_all__", "__auto_foreign__", "__auto_ru__".
bool isAutoServerId(const std::optional<QString>& id);
// "__group__:" followed by a group name (used exactly, not trimmed).
bool isGroupServerId(const std::optional<QString>& id);
bool isAutoOrGroupServerId(const std::optional<QString>& id);
// The name after "__group__:"; none for any other id.
std::optional<QString> groupOfServerId(const std::optional<QString>& id);
// A choice that names account servers this device no longer has: a
// "managed-" id outside the managed ids, or a group no managed server
// belongs to.
bool isUnavailableManagedSelection(const std::optional<QString>& id, const QSet<QString>& managedIds,
                                   const QMap<QString, QString>& groups);

} // namespace orbvane
