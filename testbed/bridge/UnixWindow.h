#pragma once
// NPWindow as a Linux browser lays it out: the Mac layout plus the X11 window-system record
// between clipRect and type.
#include "npapi/npapi.h"

namespace bridge {

struct UnixNPWindow {
    void* window;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    NPRect clipRect;
    void* ws_info;
    NPWindowType type;
};

inline NPWindow macWindowOf(const UnixNPWindow& unix) {
    NPWindow mac{};
    mac.window = unix.window;
    mac.x = unix.x;
    mac.y = unix.y;
    mac.width = unix.width;
    mac.height = unix.height;
    mac.clipRect = unix.clipRect;
    mac.type = unix.type;
    return mac;
}

}  // namespace bridge
