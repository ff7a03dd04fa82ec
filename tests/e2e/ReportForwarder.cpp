#include "tests/e2e/ReportForwarder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace quillmar::e2e {
namespace {

struct Service {
    std::string name;  // "sqlite" or "postgresql"
    std::string url;
};

std::vector<Service> servicesIn(const std::string& folder) {
    std::vector<Service> services;
    // Lines "NAME URL DATABASE", beside the keeper's "keeper PID" and a "skipped WHY".
    std::ifstream in(folder + "/services");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Service service;
        fields >> service.name >> service.url;
        if (service.url.rfind("http://", 0) == 0) services.push_back(service);
    }
    return services;
}

Json::Value parsed(const std::string& line) {
    Json::Value value;
    std::istringstream in(line);
    Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr);
    return value;
}

bool isDecimal(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The field names of a raw query, in order.
std::vector<std::string> fieldNames(const std::string& query) {
    std::vector<std::string> names;
    std::istringstream fields(query);
    std::string field;
    while (std::getline(fields, field, '&')) {
        if (!field.empty()) names.push_back(field.substr(0, field.find('=')));
    }
    return names;
}

// Why quillmar-reports must refuse this report, or "" when it must store it. Two things in the
// scenarios make a report no plug-in sends to quillmar-reports: a log-server address the page
// gave a query of its own (its fields come first), and a "clientSeq" that is not a number,
// handed out by a scenario's hostile log server (quillmar-reports hands out only numbers).
std::string mustRefuse(const Json::Value& report) {
    static const std::vector<std::string> clientFields = {
        "browserInfo", "browserName", "browserVersion", "clientSeq",     "osInfo",
        "systemType",  "userAddr",    "userSerial",     "platformMajor", "platformMinor"};
    static const std::vector<std::string> installFields = {
        "clientSeq", "objectCLSID", "objectName", "resultCode", "resultMessage", "messageEncoding"};
    const bool clientInfo = report["report"].asString() == "clientinfo";
    if (fieldNames(report["query"].asString()) != (clientInfo ? clientFields : installFields)) {
        return "fields other than the plug-in's";
    }
    const std::string clientSeq = report["fields"]["clientSeq"].asString();
    if (!clientInfo && !clientSeq.empty() && !isDecimal(clientSeq)) {
        return "a clientSeq that is not a number";
    }
    return "";
}

// One line appended under an exclusive lock: scenarios run in parallel processes.
void appendToLedger(const std::string& folder, const Json::Value& entry) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string line = Json::writeString(writer, entry) + "\n";
    const int fd =
        open((folder + "/ledger.jsonl").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << "cannot open the ledger in " << folder;
    flock(fd, LOCK_EX);
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = write(fd, line.data() + written, line.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    flock(fd, LOCK_UN);
    close(fd);
    EXPECT_EQ(written, line.size()) << "the ledger in " << folder << " was not written";
}

}  // namespace

std::string reportsFixtureFolder() {
    const char* folder = std::getenv("QUILLMAR_E2E_REPORTS");
    return folder ? folder : "";
}

void forwardSiteReports(const site::SiteServer& site) {
    const std::string folder = reportsFixtureFolder();
    if (folder.empty()) return;
    const std::vector<Service> services = servicesIn(folder);
    ASSERT_FALSE(services.empty()) << "no quillmar-reports service is listed in " << folder;
    for (const std::string& line : site.reports()) {
        Json::Value entry = parsed(line);
        const bool clientInfo = entry["report"].asString() == "clientinfo";
        const std::string target =
            (clientInfo ? "/clientinfo?" : "/installlog?") + entry["query"].asString();
        const std::string refusal = mustRefuse(entry);
        entry["stored"] = refusal.empty();
        for (const Service& service : services) {
            httplib::Client client(service.url);
            // The query goes out exactly as the site received it.
            client.set_url_encode(false);
            client.set_read_timeout(std::chrono::seconds(30));
            const auto answer = client.Get(target);
            ASSERT_TRUE(answer) << service.name << " did not answer " << target;
            if (!refusal.empty()) {
                EXPECT_EQ(answer->status, 400) << service.name << " must refuse a report with "
                                               << refusal << ": " << target << "\n"
                                               << answer->body;
                continue;
            }
            EXPECT_EQ(answer->status, 200)
                << service.name << " did not acknowledge " << target << "\n"
                << answer->body;
            const std::string prefix = "result=true&clientSeq=";
            if (clientInfo) {
                ASSERT_EQ(answer->body.rfind(prefix, 0), 0u)
                    << service.name << ": " << answer->body;
                entry["clientSeq"][service.name] = answer->body.substr(prefix.size());
            } else {
                EXPECT_EQ(answer->body, "result=true") << service.name;
            }
        }
        appendToLedger(folder, entry);
    }
}

}  // namespace quillmar::e2e
