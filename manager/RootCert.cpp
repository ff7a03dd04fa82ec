// The deployment's root of trust, chosen when the build is configured (QUILLMAR_ROOT_CERT, or
// the demo root made in the build tree).
#include "manager/COpensslHelper.h"
#include "quillmar_root_cert.h"

const char* ROOT_CERT = QUILLMAR_ROOT_CERT_PEM;
