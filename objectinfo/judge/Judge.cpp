#include "objectinfo/judge/Judge.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "common/CStringUtil.h"
#include "common/Trace.h"
#include "objectinfo/records/CObjectInfoV21.h"
#include "platform/mac/quillmarutil.h"

using ObjectInfo::CObjectInfo;
using ObjectInfo::CObjectInfoV21;

namespace {

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? length : 0, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

// One "."-separated piece of a version text as C atoi reads it; 0 when it is missing.
int versionPiece(const std::vector<std::string>& pieces, size_t index) {
    return index < pieces.size() ? std::atoi(pieces[index].c_str()) : 0;
}

}  // namespace

Judge::Judge(const std::string& osName, const std::string& osVersion,
             const std::string& browserName, const std::string& browserVersion)
    : Judge(osName, osVersion, browserName, browserVersion,
            [] { return quillmarutil::getSystemType(); }) {}

Judge::Judge(const std::string& osName, const std::string& osVersion,
             const std::string& browserName, const std::string& browserVersion,
             SystemTypeSource systemType)
    : m_osName(osName),
      m_osVersion(osVersion),
      m_browserVersion(browserVersion),
      m_browserName(browserName),
      m_systemType(std::move(systemType)) {
    std::vector<std::string> pieces;
    quillmarutil::tokenize(pieces, m_osVersion, ".", false, false);
    m_osMajor = versionPiece(pieces, 0);
    m_osMinor = versionPiece(pieces, 1);

    trace("Judge created.\n");
    trace(" osname:[%s]\n", m_osName.c_str());
    trace(" osversion:[%s]\n", m_osVersion.c_str());
    trace(" browsername:[%s]\n", m_browserName.c_str());
    trace(" browserversion:[%s]\n", m_browserVersion.c_str());
}

bool Judge::isCitizen(CObjectInfo* object) {
    const std::string failure = citizenshipFailure(object);
    if (failure.empty()) return true;
    trace("%s", failure.c_str());
    return false;
}

std::string Judge::citizenshipFailure(CObjectInfo* object) {
    if (object == nullptr) return "[A] no object\n";
    // Only records of 2.1 and later documents carry the browser conditions the checks need.
    auto* record = dynamic_cast<CObjectInfoV21*>(object);
    if (record == nullptr)
        return formatted("[A] object has no browser conditions [%s]\n",
                         object->GetObjectName().c_str());

    const int major = record->GetPlatformMajor();
    const int minor = record->GetPlatformMinor();
    if ((major != -1 && major != m_osMajor) || (minor != -1 && minor != m_osMinor))
        return formatted("os version is not fulfill [%d.%d]\n", major, minor);

    // Substring search: "safari|chrome" accepts "chrome", and also "rome".
    const std::string browserType = CStringUtil::ToLower(record->GetBrowserType());
    if (browserType != "-1" && browserType != "mozilla" &&
        browserType.find(m_browserName) == std::string::npos)
        return formatted("browser type is  not fulfill [%s]\n", browserType.c_str());

    if (quillmarutil::compareVersion(record->GetBrowserVersion(), m_browserVersion) > 0)
        return formatted("browser version is not fulfill [%s]\n",
                         record->GetBrowserVersion().c_str());

    const ObjectInfo::OBJECTINFO_SYSTYPE systemType = record->GetSystemType();
    if (systemType == ObjectInfo::SYSTYPE_WIN32 || systemType == ObjectInfo::SYSTYPE_WIN64) {
        const std::string wanted = systemType == ObjectInfo::SYSTYPE_WIN32 ? "32" : "64";
        if (m_systemType() != wanted)
            return formatted("system type is not fulfill [%d] 0:any 1:32 2:wow64 3:64 \n",
                             systemType);
    }
    return "";
}

bool Judge::isBestObject(CObjectInfo* object, std::vector<CObjectInfo*> candidates) {
    if (object == nullptr) return false;
    for (CObjectInfo* candidate : candidates) {
        if (candidate == nullptr || candidate->GetObjectName() != object->GetObjectName()) continue;
        if (object->GetPlatformMajor() < candidate->GetPlatformMajor()) return false;
        if (object->GetPlatformMajor() == candidate->GetPlatformMajor() &&
            object->GetPlatformMinor() < candidate->GetPlatformMinor())
            return false;
    }
    return true;
}

std::vector<CObjectInfo*> Judge::getBestAvailableObjects(std::vector<CObjectInfo*> objects) {
    // A record is best when no record of its name has a higher (major, minor) pair, which is
    // what isBestObject answers; the highest pair per name gives the same answer for the whole
    // list without comparing every record with every other. Each record is read once: what
    // the second pass needs is kept beside it, since a long catalogue's records no longer fit
    // in the processor's cache and every further visit would fetch them from memory again.
    using Platform = std::pair<int, int>;
    using Highest = std::unordered_map<std::string, Platform>;
    struct Candidate {
        CObjectInfo* object;
        Platform platform;
        const Highest::value_type* highest;  // its name and the highest pair of that name
        std::string displayName;
    };
    std::vector<Candidate> available;
    Highest highest;
    for (CObjectInfo* object : objects) {
        if (object == nullptr) continue;
        std::string name = object->GetObjectName();
        std::string displayName = object->GetDisplayName();
        trace("Check Object:[%s][%s]\n", name.c_str(), displayName.c_str());
        if (!isCitizen(object)) continue;
        trace("Available Object:[%s][%s]\n", name.c_str(), displayName.c_str());
        const Platform platform(object->GetPlatformMajor(), object->GetPlatformMinor());
        auto entry = highest.emplace(std::move(name), platform).first;
        if (entry->second < platform) entry->second = platform;
        // Elements of an unordered_map keep their place when it grows.
        available.push_back({object, platform, &*entry, std::move(displayName)});
    }
    std::vector<CObjectInfo*> best;
    for (const Candidate& candidate : available) {
        if (candidate.highest->second == candidate.platform) {
            trace("Best Object:[%s][%s]\n", candidate.highest->first.c_str(),
                  candidate.displayName.c_str());
            best.push_back(candidate.object);
        }
    }
    return best;
}

int Judge::checkInstalled(CObjectInfo* object, std::vector<pluginInfo>& plugins) {
    if (object == nullptr) return NOT_INSTALLED;
    const std::string mimeType = object->GetObjectCLSID();
    for (const pluginInfo& plugin : plugins) {
        for (const std::string& registered : plugin.mimetypes) {
            if (registered == mimeType)
                return aleadyInstall(object, plugin) ? INSTALLED : INSTALLED_OLDER;
        }
    }
    return NOT_INSTALLED;
}

bool Judge::aleadyInstall(CObjectInfo* object, pluginInfo plugin) {
    if (object == nullptr) return false;
    trace("Plugin:[%s][%s] Object:[%s][%s]\n", plugin.name.c_str(), plugin.version.c_str(),
          object->GetObjectName().c_str(), object->GetObjectVersion().c_str());
    return quillmarutil::compareVersion(plugin.version, object->GetObjectVersion()) >= 0;
}
