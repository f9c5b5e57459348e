#pragma once

#include <QObject>

namespace orbvane {

class Keychain;
class PreferenceStore;
class SelfServerRepository;

// The base of the published own-server route values. They have no setters:
// a writer changes the store through SelfServerRepository and then calls
// reload() on the matching notifier, which reads the store again and
// publishes.
class SelfServerStateNotifier : public QObject {
    Q_OBJECT
public:
    SelfServerStateNotifier(PreferenceStore& preferences, Keychain& keychain, QObject* parent = nullptr);

signals:
    void changed();

protected:
    SelfServerRepository repository() const;

private:
    PreferenceStore& _preferences;
    Keychain& _keychain;
};

} // namespace orbvane
