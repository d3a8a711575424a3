/*
 * Keeps two copies of the settings: the one last read and the current one. The setters change only
 * the current copy, through Set, and Write passes both on so that the differences are stored. Read
 * has to come first, or the differences would be counted against the built-in defaults.
 */
#include "core/SettingsStore.h"

#include "platform/Platform.h"

SettingsStore::SettingsStore(Platform& platformService, QObject* parent)
    : QObject(parent), platform(platformService), userFolder(UserSettingsFolder())
{
}

void SettingsStore::Read()
{
    userFolder = UserSettingsFolder();
    read = ReadSettings(platform, platform.ExecutablePath(), userFolder);
    now = read;
    emit Changed();
}

bool SettingsStore::Write()
{
    return WriteChangedSettings(platform, platform.ExecutablePath(), read, now, userFolder);
}

// An equal value returns before the signal, so a view that sets what it was just told starts no
// loop.
template <typename T> void SettingsStore::Set(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    emit Changed();
    // Told when it matters, at the first change, rather than at quit, when nothing can be done.
    if (!checkedKeeping) {
        checkedKeeping = true;
        if (!SettingsCanBeKept(platform, platform.ExecutablePath(), userFolder))
            emit CannotKeep();
    }
}

void SettingsStore::SetGogoLocation(const std::string& location)
{
    Set(now.gogoLocation, location);
}

void SettingsStore::SetDontCloseOnAdd(bool on)
{
    Set(now.dontCloseOnAdd, on);
}

void SettingsStore::SetDontClearOnOpen(bool on)
{
    Set(now.dontClearOnOpen, on);
}

void SettingsStore::SetSelfRegisterMimeType(bool on)
{
    Set(now.selfRegisterMimeType, on);
}
