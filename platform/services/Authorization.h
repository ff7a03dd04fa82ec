#pragma once
// Authorization Services as the product uses them: the C interface of the Security framework,
// declared here from its published meaning. Freeing an authorization forgets its rights, and
// nothing in the environment can widen them (platform/services/README.md).
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

typedef int32_t OSStatus;
typedef uint32_t AuthorizationFlags;

typedef const struct AuthorizationOpaqueRef* AuthorizationRef;

typedef struct {
    const char* name;
    size_t valueLength;
    void* value;
    uint32_t flags;
} AuthorizationItem;

typedef struct {
    uint32_t count;
    AuthorizationItem* items;
} AuthorizationItemSet;

typedef AuthorizationItemSet AuthorizationRights;
typedef AuthorizationItemSet AuthorizationEnvironment;

enum : AuthorizationFlags {
    kAuthorizationFlagDefaults = 0,
    kAuthorizationFlagInteractionAllowed = 1u << 0,
    kAuthorizationFlagExtendRights = 1u << 1,
    kAuthorizationFlagPartialRights = 1u << 2,
    kAuthorizationFlagDestroyRights = 1u << 3,
    kAuthorizationFlagPreAuthorize = 1u << 4,
};

enum : OSStatus {
    errAuthorizationSuccess = 0,
    errAuthorizationInvalidSet = -60001,
    errAuthorizationInvalidRef = -60002,
    errAuthorizationInvalidTag = -60003,
    errAuthorizationInvalidPointer = -60004,
    errAuthorizationDenied = -60005,
    errAuthorizationCanceled = -60006,
    errAuthorizationInteractionNotAllowed = -60007,
    errAuthorizationInternal = -60008,
    errAuthorizationExternalizeNotAllowed = -60009,
    errAuthorizationInternalizeNotAllowed = -60010,
    errAuthorizationInvalidFlags = -60011,
    errAuthorizationToolExecuteFailure = -60031,
    errAuthorizationToolEnvironmentError = -60032,
    errAuthorizationBadAddress = -60033,
};

#define kAuthorizationRightExecute "system.privilege.admin"

OSStatus AuthorizationCreate(const AuthorizationRights* rights,
                             const AuthorizationEnvironment* environment, AuthorizationFlags flags,
                             AuthorizationRef* authorization);

OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);

// Only kAuthorizationRightExecute exists here. When authorizedRights is not null it receives
// a copy of the granted rights, to be released with AuthorizationFreeItemSet.
OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment* environment,
                                 AuthorizationFlags flags, AuthorizationRights** authorizedRights);

OSStatus AuthorizationFreeItemSet(AuthorizationItemSet* set);

// Runs pathToTool (an absolute path) with administrator rights and the null-terminated argument
// vector (without the program name). When communicationsPipe is not null it receives a stream
// on the tool's standard output; closing it with fclose collects the finished tool. When it is
// null the call waits for the tool to end. No shell is involved.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                            AuthorizationFlags options, char* const* arguments,
                                            FILE** communicationsPipe);
}
