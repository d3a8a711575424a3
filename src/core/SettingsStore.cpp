#include "core/SettingsStore.h"

#include "platform/Platform.h"

SettingsStore::SettingsStore(Platform& platformService, QObject* parent)
    : QObject(parent), platform(platformService), read(DefaultSettings(platformService.ExecutablePath())),
      now(read), userFolder(UserSettingsFolder())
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

void SettingsStore::CheckKeeping()
{
    // Told when it matters, at the first change, rather than at quit, when nothing can be done.
    if (!checkedKeeping) {
        checkedKeeping = true;
        if (!SettingsCanBeKept(platform, platform.ExecutablePath(), userFolder))
            emit CannotKeep();
    }
}
