#pragma once
// The BSD calls whose answers differ between macOS and Linux, as macOS gives them, with the
// signatures of the C library. Product code calls them qualified (macos::getifaddrs): argument-
// dependent lookup would otherwise also find the C library's functions of the same name.
// uname: the kernel's identification, fields as the kernel reports them.
// getifaddrs / freeifaddrs: the kernel's list, with the hardware interfaces renamed to the BSD
//   names of copyAllNetworkInterfaces ("eth0" becomes "en0") and the loopback named "lo0".
//   A list from macos::getifaddrs must be released with macos::freeifaddrs.
#include <ifaddrs.h>
#include <sys/utsname.h>

namespace macos {

int uname(struct utsname* name);
int getifaddrs(struct ifaddrs** list);
void freeifaddrs(struct ifaddrs* list);

}  // namespace macos
