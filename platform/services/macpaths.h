#pragma once
// Every absolute macOS path the product uses, in one place. On a Mac the system root is "/";
// on this Linux build it is a folder fixed when the build is configured, so nothing run with
// administrator rights can be pointed elsewhere by the environment.
#include "quillmar_config.h"

#define QM_MAC_PATH(p) QUILLMAR_SYSTEM_ROOT p

#define QM_PATH_SYSTEM_VERSION_PLIST QM_MAC_PATH("/System/Library/CoreServices/SystemVersion.plist")
#define QM_PATH_INTERNET_PLUGINS QM_MAC_PATH("/Library/Internet Plug-Ins")
#define QM_PATH_HDIUTIL QM_MAC_PATH("/usr/bin/hdiutil")
#define QM_PATH_INSTALLER QM_MAC_PATH("/usr/sbin/installer")
#define QM_PATH_INSTALLED_BUNDLE QM_MAC_PATH("/Library/Internet Plug-Ins/Quillmar.plugin")
