#pragma once
// Carbon's Gestalt, as far as the product asks it: the system version. The answers come from the
// ProductVersion of the system root's SystemVersion.plist, the same text the system information
// reports, so the two can never disagree.
#include <cstdint>

extern "C" {

typedef int16_t OSErr;
typedef uint32_t OSType;
typedef int32_t SInt32;

enum : OSErr {
    noErr = 0,
    paramErr = -50,
    gestaltUnknownErr = -5550,
    gestaltUndefSelectorErr = -5551,
};

enum : OSType {
    gestaltSystemVersionMajor = 0x73797331,   // 'sys1'
    gestaltSystemVersionMinor = 0x73797332,   // 'sys2'
    gestaltSystemVersionBugFix = 0x73797333,  // 'sys3'
};

// 'sys1', 'sys2', 'sys3': the first, second and third number of ProductVersion (0 when the
// version has fewer). paramErr for a null response, gestaltUndefSelectorErr for any other
// selector, gestaltUnknownErr when the version cannot be read; *response is left alone then.
OSErr Gestalt(OSType selector, SInt32* response);
}
