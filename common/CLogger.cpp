#include "common/CLogger.h"

int CLogger::D(const char* /*tag*/, const char* /*format*/, ...) {
    return 0;
}
