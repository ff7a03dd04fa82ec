/*
 * Describes the values passed between page script and plug-in code, and the table of callbacks
 * through which a plug-in object answers script. A variant is built with the *_TO_NPVARIANT macros
 * and read by testing its tag with NPVARIANT_IS_* before taking the matching member with
 * NPVARIANT_TO_*. Method and property names travel as NPIdentifier handles obtained from the
 * NPN_Get*Identifier functions. A plug-in object starts as an NPClass table given to
 * NPN_CreateObject. The browser's NPN_Invoke, NPN_GetProperty and similar calls reach the object
 * through that table's entries, and NPN_ReleaseObject ends its life when its count reaches zero.
 */
#pragma once
// Our own declarations of the NPAPI scripting interface: script values (variants), strings,
// identifiers, script objects and their class table, and the browser functions that work on
// them. Ownership follows the published rules: a string inside a variant returned by the browser
// belongs to the caller until NPN_ReleaseVariantValue; objects are reference counted.
#include <cstdint>
#include <cstring>

#include "npapi/npapi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Text in NPString and in identifier names is UTF-8 bytes, so one character may take several
// NPUTF8 units.
typedef char NPUTF8;

// Not NUL-terminated: UTF8Length is the whole story.
typedef struct _NPString {
    // May point into memory the variant does not own, because STRINGN_TO_NPVARIANT and
    // STRINGZ_TO_NPVARIANT store the pointer as given.
    const NPUTF8* UTF8Characters;
    uint32_t UTF8Length;
} NPString;

// The values cross the boundary with the browser, so renumbering them would break the binary
// interface.
typedef enum {
    NPVariantType_Void = 0,
    NPVariantType_Null = 1,
    NPVariantType_Bool = 2,
    NPVariantType_Int32 = 3,
    NPVariantType_Double = 4,
    NPVariantType_String = 5,
    NPVariantType_Object = 6
} NPVariantType;

typedef struct _NPObject NPObject;

// Only the union member named by type holds a meaningful value; any other member holds whatever
// bytes the last writer left.
typedef struct _NPVariant {
    NPVariantType type;
    union {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
} NPVariant;

// An opaque handle. What it names can be learned only through NPN_IdentifierIsString,
// NPN_UTF8FromIdentifier and NPN_IntFromIdentifier.
typedef void* NPIdentifier;

typedef struct NPClass NPClass;

typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                                    uint32_t argCount, NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args,
                                           uint32_t argCount, NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name,
                                         const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
// Hands back an array of identifiers and its length through the two out-parameters.
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                       NPVariant* result);

// Class tables of version 2 have enumerate, version 3 also construct.
#define NP_CLASS_STRUCT_VERSION 3
#define NP_CLASS_STRUCT_VERSION_ENUM 2
#define NP_CLASS_STRUCT_VERSION_CTOR 3

// The browser reads only the entries that structVersion says exist. enumerate needs at least
// NP_CLASS_STRUCT_VERSION_ENUM and construct needs NP_CLASS_STRUCT_VERSION_CTOR, so a table that
// declares a lower version has those slots ignored.
struct NPClass {
    uint32_t structVersion;
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPInvalidateFunctionPtr invalidate;
    NPHasMethodFunctionPtr hasMethod;
    NPInvokeFunctionPtr invoke;
    NPInvokeDefaultFunctionPtr invokeDefault;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty;
    NPRemovePropertyFunctionPtr removeProperty;
    NPEnumerationFunctionPtr enumerate;
    NPConstructFunctionPtr construct;
};

// The browser owns _class and referenceCount; a plug-in's objects derive from this.
struct _NPObject {
    // The class table the object was created with; its entries answer every scripting call made on
    // the object.
    NPClass* _class;
    uint32_t referenceCount;
};

#define NPVARIANT_IS_VOID(v) ((v).type == NPVariantType_Void)
#define NPVARIANT_IS_NULL(v) ((v).type == NPVariantType_Null)
#define NPVARIANT_IS_BOOLEAN(v) ((v).type == NPVariantType_Bool)
#define NPVARIANT_IS_INT32(v) ((v).type == NPVariantType_Int32)
#define NPVARIANT_IS_DOUBLE(v) ((v).type == NPVariantType_Double)
#define NPVARIANT_IS_STRING(v) ((v).type == NPVariantType_String)
#define NPVARIANT_IS_OBJECT(v) ((v).type == NPVariantType_Object)

#define NPVARIANT_TO_BOOLEAN(v) ((v).value.boolValue)
#define NPVARIANT_TO_INT32(v) ((v).value.intValue)
#define NPVARIANT_TO_DOUBLE(v) ((v).value.doubleValue)
#define NPVARIANT_TO_STRING(v) ((v).value.stringValue)
#define NPVARIANT_TO_OBJECT(v) ((v).value.objectValue)

// Void and null also zero the object pointer, so no stale pointer is left in the union.
#define VOID_TO_NPVARIANT(v)                  \
    do {                                      \
        (v).type = NPVariantType_Void;        \
        (v).value.objectValue = (NPObject*)0; \
    } while (0)
#define NULL_TO_NPVARIANT(v)                  \
    do {                                      \
        (v).type = NPVariantType_Null;        \
        (v).value.objectValue = (NPObject*)0; \
    } while (0)
// The !! maps any non-zero value, such as 4 or a pointer, to exactly true.
#define BOOLEAN_TO_NPVARIANT(val, v)   \
    do {                               \
        (v).type = NPVariantType_Bool; \
        (v).value.boolValue = !!(val); \
    } while (0)
#define INT32_TO_NPVARIANT(val, v)           \
    do {                                     \
        (v).type = NPVariantType_Int32;      \
        (v).value.intValue = (int32_t)(val); \
    } while (0)
#define DOUBLE_TO_NPVARIANT(val, v)      \
    do {                                 \
        (v).type = NPVariantType_Double; \
        (v).value.doubleValue = (val);   \
    } while (0)
// A string of known length; the characters are not copied.
#define STRINGN_TO_NPVARIANT(chars, len, v)                 \
    do {                                                    \
        (v).type = NPVariantType_String;                    \
        (v).value.stringValue.UTF8Characters = (chars);     \
        (v).value.stringValue.UTF8Length = (uint32_t)(len); \
    } while (0)
// chars must be NUL-terminated and non-null; strlen measures it without the terminator, so "abc"
// gives a length of 3.
#define STRINGZ_TO_NPVARIANT(chars, v)                              \
    do {                                                            \
        (v).type = NPVariantType_String;                            \
        (v).value.stringValue.UTF8Characters = (chars);             \
        (v).value.stringValue.UTF8Length = (uint32_t)strlen(chars); \
    } while (0)
// Stores the pointer without retaining it, so an object handed back as a result needs its own
// reference, taken first with NPN_RetainObject.
#define OBJECT_TO_NPVARIANT(val, v)      \
    do {                                 \
        (v).type = NPVariantType_Object; \
        (v).value.objectValue = (val);   \
    } while (0)

// Frees the string or releases the object held by the variant and leaves it void; this is needed
// for each variant the browser fills as a result.
void NPN_ReleaseVariantValue(NPVariant* variant);

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name);
// Fills identifiers[i] for each of the nameCount names, in the same order.
void NPN_GetStringIdentifiers(const NPUTF8** names, int32_t nameCount, NPIdentifier* identifiers);
NPIdentifier NPN_GetIntIdentifier(int32_t intid);
bool NPN_IdentifierIsString(NPIdentifier identifier);
// The result is the caller's, to free with NPN_MemFree.
NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier);
int32_t NPN_IntFromIdentifier(NPIdentifier identifier);

// The new object comes with one reference, the caller's.
NPObject* NPN_CreateObject(NPP npp, NPClass* aClass);
// Adds one reference and returns the same pointer.
NPObject* NPN_RetainObject(NPObject* npobj);
// Drops one reference; at zero, the object is deallocated through its class's deallocate entry.
void NPN_ReleaseObject(NPObject* npobj);

bool NPN_Invoke(NPP npp, NPObject* npobj, NPIdentifier methodName, const NPVariant* args,
                uint32_t argCount, NPVariant* result);
bool NPN_InvokeDefault(NPP npp, NPObject* npobj, const NPVariant* args, uint32_t argCount,
                       NPVariant* result);
// Runs the script text in the scope of npobj; the script's NPString need not be NUL-terminated.
bool NPN_Evaluate(NPP npp, NPObject* npobj, NPString* script, NPVariant* result);
bool NPN_GetProperty(NPP npp, NPObject* npobj, NPIdentifier propertyName, NPVariant* result);
bool NPN_SetProperty(NPP npp, NPObject* npobj, NPIdentifier propertyName, const NPVariant* value);
bool NPN_RemoveProperty(NPP npp, NPObject* npobj, NPIdentifier propertyName);
bool NPN_HasProperty(NPP npp, NPObject* npobj, NPIdentifier propertyName);
bool NPN_HasMethod(NPP npp, NPObject* npobj, NPIdentifier methodName);
// Raises a script exception carrying message in the page's script.
void NPN_SetException(NPObject* npobj, const NPUTF8* message);

#ifdef __cplusplus
}
#endif
