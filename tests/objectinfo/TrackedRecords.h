#pragma once
// Records for list tests: each one logs its destruction, so a test can tell which records an
// operation destroyed (AddressSanitizer catches the double frees and leaks on top).
#include <memory>
#include <string>
#include <vector>

#include "objectinfo/records/CObjectInfoV21Plugin.h"

namespace catalogue_test {

template <typename Record>
class Tracked : public Record {
public:
    Tracked(std::string name, std::vector<std::string>* destroyed) : m_destroyed(destroyed) {
        this->SetObjectName(std::move(name));
        this->SetVersion(ObjectInfo::CDistributeInfo::VERSION_21_PLUGIN);
    }
    ~Tracked() override {
        if (m_destroyed != nullptr) m_destroyed->push_back(this->GetObjectName());
    }

private:
    std::vector<std::string>* m_destroyed;
};

using TrackedRecord = Tracked<ObjectInfo::CObjectInfoV21Plugin>;

// The object names of a list, in order.
inline std::vector<std::string> namesOf(const std::vector<ObjectInfo::CObjectInfo*>& objects) {
    std::vector<std::string> names;
    for (auto* object : objects) names.push_back(object ? object->GetObjectName() : "(null)");
    return names;
}

}  // namespace catalogue_test
