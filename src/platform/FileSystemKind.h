// What kind of file system a folder is on, as far as the names it can hold go.
#pragma once

#include <string>
#include <sys/types.h>

// Whether `folder`, or the nearest folder above it that exists, is on a FAT or exFAT file system
// (a memory card, a car's stick), which cannot hold every name Linux can. exFAT through FUSE
// (exfat-fuse) shows only as "fuseblk": its kind is then read from the device's boot sector where
// this user may read it, else from what udev found on the device.
bool OnFatFileSystem(const std::string& folder);

// The file system udev's record of block device `device` names (ID_FS_TYPE, as blkid found it),
// read from `udevData` (normally /run/udev/data); empty when there is no record.
std::string UdevFileSystemType(dev_t device, const std::string& udevData = "/run/udev/data");
