#pragma once
// quillmar-site: the web site as the plug-in meets it. Serves a folder over HTTP on 127.0.0.1,
// answers the client-information report with a rising client sequence number, records every
// install report, and misbehaves on request (see Fault). Runs on its own threads, so tests can
// use it in-process.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testbed/site/Fault.h"
#include "testbed/site/ReportLog.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quillmar::site {

struct SiteOptions {
    // Folder served at "/" ("" serves no files).
    std::string root;
    // The loopback address to listen on; tests play a second host on another one.
    std::string address = "127.0.0.1";
    // Where reports are appended as JSON lines ("-": standard output, "": memory only).
    std::string reportsFile;
    // The path answering the client-information report.
    std::string clientInfoPath = "/clientinfo";
    // The path recording install reports.
    std::string installLogPath = "/installlog";
};

class SiteServer {
public:
    explicit SiteServer(SiteOptions options);
    ~SiteServer();
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    // Binds the address on `port` (0: a free one) and starts serving. Returns the port, or -1
    // when it cannot bind or the reports file cannot be opened.
    int start(int port = 0);
    void stop();

    int port() const { return m_port; }
    // "http://ADDRESS:PORT"
    std::string baseUrl() const;
    // The full URL of a path of this server ("/a/b" gives "http://127.0.0.1:PORT/a/b").
    std::string url(const std::string& path) const;

    // Faults apply to the exact request path (without query), from the next request on.
    void setFault(const std::string& path, const Fault& fault);
    void clearFault(const std::string& path);
    void clearFaults();

    // How many requests reached `path` so far.
    std::size_t hits(const std::string& path) const;
    // Whether the reports file could be opened (always, for memory or standard output).
    bool reportsOpen() const { return m_reports.isOpen(); }
    // The reports received so far, as the JSON lines written.
    std::vector<std::string> reports() const { return m_reports.lines(); }

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void answerClientInfo(const std::string& query, int& status, std::string& body);
    void answerFile(const std::string& path, int& status, std::string& body,
                    std::string& contentType) const;
    void deliver(const Fault& fault, int status, std::string body, const std::string& contentType,
                 httplib::Response& response);

    SiteOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    ReportLog m_reports;
    std::atomic<bool> m_stopping{false};
    std::atomic<unsigned long> m_clientSeq{0};
    mutable std::mutex m_mutex;
    std::map<std::string, Fault> m_faults;
    std::map<std::string, std::size_t> m_hits;
};

}  // namespace quillmar::site
