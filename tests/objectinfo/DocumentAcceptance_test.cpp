// The rule by which the install manager (and the catalogue tool) takes a loaded document.
#include "objectinfo/document/DocumentAcceptance.h"

#include <gtest/gtest.h>

#include "objectinfo/document/CLocalObjectInfoLoader.h"

using namespace ObjectInfo;

namespace {

// 2027-01-01T00:00:00Z: between the expiry dates of the cases below.
const std::time_t kNow = 1798761600;

TEST(DocumentAcceptance, RefusalsInTheManagersOrder) {
    const struct {
        const char* version;
        const char* expireDate;  // nullptr: no element
        bool withObject;
        DocumentRefusal refusal;
    } cases[] = {
        {"2.2", nullptr, true, DocumentRefusal::NONE},
        {"2.2", "2027-01-01", true, DocumentRefusal::NONE},  // valid through that day
        {"2.2", "2026-12-31", true, DocumentRefusal::EXPIRED},
        {"2.2", "2027-01-01T09:00", true, DocumentRefusal::EXPIRY_UNREADABLE},  // no zone
        {"2.2", "", true, DocumentRefusal::EXPIRY_UNREADABLE},
        {"2.2", nullptr, false, DocumentRefusal::NOT_LOADED},
        {"2.1", nullptr, true, DocumentRefusal::WRONG_GENERATION},
        // The expiry is asked first, then the records, then the generation.
        {"2.1", "2026-12-31", false, DocumentRefusal::EXPIRED},
        {"2.1", nullptr, false, DocumentRefusal::NOT_LOADED},
    };
    for (const auto& c : cases) {
        std::string xml = std::string("<?xml version=\"1.0\"?>\n<MacPluginInstallInfo><version>") +
                          c.version + "</version>";
        if (c.expireDate != nullptr)
            xml += std::string("<expireDate>") + c.expireDate + "</expireDate>";
        if (c.withObject) xml += "<object><objectName>A</objectName></object>";
        xml += "</MacPluginInstallInfo>\n";

        CDistributeInfo header;
        std::vector<CObjectInfo*> objects;
        const int loaded = CLocalObjectInfoLoader("").Load(header, objects, xml);
        std::time_t expiry = 0;
        EXPECT_EQ(documentRefusal(header, loaded, kNow, expiry), c.refusal) << xml;
        CObjectInfo::Release(objects);
    }
}

}  // namespace
