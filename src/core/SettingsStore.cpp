#include "core/SettingsStore.h"

#include "platform/Platform.h"

SettingsStore::SettingsStore(Platform& platformService, QObject* parent)
    : QObject(parent), platform(platformService)
{
}

void SettingsStore::Read()
{
    read = ReadSettings(platform, platform.ExecutablePath());
    now = read;
    emit Changed();
}

void SettingsStore::Write()
{
    WriteChangedSettings(platform, platform.ExecutablePath(), read, now);
}

template <typename T> void SettingsStore::Set(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    emit Changed();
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
