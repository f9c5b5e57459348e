#pragma once

#include <QStringList>

namespace orbvane::devtool {

class DevtoolContext;

// The parts of the "selfserver" command, each given the words after its
// verb; they throw UsageError when called the wrong way.

// xray-config, vless-link, wg-config, wg-peer-conf, lan-from-conf,
// short-id, psk: the texts the own servers hand out.
int ownServerTextCommand(DevtoolContext& ctx, const QString& verb, const QStringList& words);
// vless|wg [options] OP [ARGS]: one controller operation, then its state.
int ownServerOperationCommand(DevtoolContext& ctx, const QString& kind, const QStringList& words);
// add-link, connect-this, connect-saved, internet, forget, rename,
// clear-home-route: one routing action, then the routing state.
int ownServerRoutingCommand(DevtoolContext& ctx, const QString& verb, const QStringList& words);

// Their usage forms (functions: the command's syntax is made while the
// program's statics are, in no set order).
QStringList ownServerTextForms();
QStringList ownServerOperationForms();
QStringList ownServerRoutingForms();

} // namespace orbvane::devtool
