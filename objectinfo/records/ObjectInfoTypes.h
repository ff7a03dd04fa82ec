#pragma once
// Enumerations shared by the catalogue's records, parsers, matching and judge.

namespace ObjectInfo {

// The Windows flavour an object is built for. SYSTYPE_ANY sets no condition.
enum OBJECTINFO_SYSTYPE {
    SYSTYPE_ANY = 0,
    SYSTYPE_WIN32 = 1,
    SYSTYPE_WOW64 = 2,
    SYSTYPE_WIN64 = 3,
};

// Policy of a check on a downloaded package (hash check, signature check).
enum POLICY_MODE {
    MODE_IGNORE = 0,   // skip the check
    MODE_MUST = 1,     // a failed check is final
    MODE_CONFIRM = 2,  // ask the user whether to go on when the check fails
};

}  // namespace ObjectInfo
