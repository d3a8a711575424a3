// The four settings while the program runs: read once at start, changed by the views, written
// back at quit where this instance changed them. Whoever needs them is handed this object and
// hears from it when a value changes.
#pragma once

#include "core/Settings.h"

#include <QObject>

#include <string>

class Platform;

class SettingsStore : public QObject {
    Q_OBJECT
public:
    explicit SettingsStore(Platform& platform, QObject* parent = nullptr);

    // Reads this user's settings, the executable's as their defaults; every value ends up definite.
    void Read();
    // Writes back what differs from what Read found; answers whether all of it was stored.
    bool Write();
    // Where this user's settings go when the executable does not keep them (its folder otherwise
    // read at Read).
    const std::string& UserFolder() const { return userFolder; }

    const Settings& Values() const { return now; }
    const std::string& GogoLocation() const { return now.gogoLocation; }
    bool DontCloseOnAdd() const { return now.dontCloseOnAdd; }
    bool DontClearOnOpen() const { return now.dontClearOnOpen; }
    bool SelfRegisterMimeType() const { return now.selfRegisterMimeType; }

    void SetGogoLocation(const std::string& location);
    void SetDontCloseOnAdd(bool on);
    void SetDontClearOnOpen(bool on);
    void SetSelfRegisterMimeType(bool on);

signals:
    // A value is not what it was (Read included).
    void Changed();
    // The first change of a value that can be kept nowhere: neither on the executable nor in the
    // user's folder. Said once.
    void CannotKeep();

private:
    template <typename T> void Set(T& field, const T& value);

    Platform& platform;
    Settings read; // as Read found them: only what differs is written back
    Settings now;
    std::string userFolder;
    bool checkedKeeping = false;
};
