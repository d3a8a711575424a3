// The settings while the program runs: read once at start, changed by the views, written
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

    bool KeepOptions() const { return now.keepOptions; }

    // Any one value, as a view changes it: store.Set(&Settings::dontCloseOnAdd, on).
    template <typename T> void Set(T Settings::*member, const T& value);
    void SetGogoLocation(const std::string& location) { Set(&Settings::gogoLocation, location); }
    void SetDontCloseOnAdd(bool on) { Set(&Settings::dontCloseOnAdd, on); }
    void SetDontClearOnOpen(bool on) { Set(&Settings::dontClearOnOpen, on); }
    void SetSelfRegisterMimeType(bool on) { Set(&Settings::selfRegisterMimeType, on); }

signals:
    // A value is not what it was (Read included).
    void Changed();
    // The first change of a value that can be kept nowhere: neither on the executable nor in the
    // user's folder. Said once.
    void CannotKeep();

private:
    void CheckKeeping();

    Platform& platform;
    Settings read; // as Read found them: only what differs is written back
    Settings now;
    std::string userFolder;
    bool checkedKeeping = false;
};

template <typename T> void SettingsStore::Set(T Settings::*member, const T& value)
{
    if (now.*member == value)
        return;
    now.*member = value;
    emit Changed();
    CheckKeeping();
}
