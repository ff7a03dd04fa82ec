#include "manager/QuillmarObject.h"

QuillmarObject::QuillmarObject(NPP npp) : m_npp(npp), m_jsCall(npp) {}

QuillmarObject::~QuillmarObject() = default;
