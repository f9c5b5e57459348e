#pragma once

#include <QString>

#include <optional>

// The file server's path rules, free of any slot: what the controller's
// imports, root checks and folder poll apply to the paths they are given.
namespace orbvane::fileserver {

// Trimmed, trailing "/" dropped (a lone "/" stays).
QString norm(const QString& path);
// A free path for `name` in `folder`: "a (2).txt", ".env (2)", ...
QString uniqueDest(const QString& folder, const QString& name);
// `folder` resolved when it lies strictly inside `root`, else `root`.
QString destWithin(const QString& root, const std::optional<QString>& folder);
// True when a direct entry is neither hidden nor a ".part" file, or the
// folder cannot be listed.
bool hasRealContent(const QString& folder);
// A digest of every entry's path, size and modification time under `root`,
// without following links.
QString folderSignature(const QString& root);
// `n` characters drawn with OpenSSL from the file server's alphabet.
QString randomCode(int n);
// N characters of ALPHABET (at most 256 of them) drawn from the system's
// secure random source, each equally likely.
QString randomText(const QString& alphabet, int n);

} // namespace orbvane::fileserver
