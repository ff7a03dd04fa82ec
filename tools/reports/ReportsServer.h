#pragma once
// quillmar-reports: the site's log server. Answers the client-information report with
// "result=true&clientSeq=N" and stores every install report, each only after its transaction
// is committed (see IngestQueue), in SQLite or PostgreSQL; serves the dashboard, its JSON API
// and CSV export, on the same address or on one of its own, behind a token when one is set.
#include <memory>
#include <optional>
#include <string>

#include "tools/reports/DashboardData.h"
#include "tools/reports/HttpListener.h"
#include "tools/reports/IngestQueue.h"
#include "tools/reports/RejectionCounters.h"

namespace quillmar::reports {

struct ReportsOptions {
    // A SQLite file, or a "postgresql://" connection URI.
    std::string database = "quillmar-reports.sqlite";
    std::string address = "127.0.0.1";
    int port = 0;
    std::string clientInfoPath = "/clientinfo";
    std::string installLogPath = "/installlog";
    // When set, the dashboard is served only there, and not beside the reports.
    std::optional<std::string> dashboardAddress;
    int dashboardPort = 0;
    // When not "", every dashboard request must carry it ("?token=" or "Authorization: Bearer").
    std::string dashboardToken;
    // Reports waiting for their commit before more are refused as a flood.
    std::size_t maxWaiting = 20000;
    // Reports in one transaction at most.
    std::size_t maxBatch = 2000;
    // Requests handled at once (each waits for its commit); more wait for their turn.
    std::size_t threads = 64;
};

class ReportsServer {
public:
    explicit ReportsServer(ReportsOptions options);
    ~ReportsServer();
    ReportsServer(const ReportsServer&) = delete;
    ReportsServer& operator=(const ReportsServer&) = delete;

    // Opens the database and binds the listeners. False, with `error` set, when either fails.
    bool start(std::string& error);
    // Stops listening, then commits what is waiting.
    void stop();

    // "http://ADDRESS:PORT" of the reports, and of the dashboard (the same when not separate).
    std::string baseUrl() const;
    std::string dashboardUrl() const;

    const RejectionCounters& rejections() const { return m_rejections; }

private:
    std::unique_ptr<HttpListener> makeListener(bool reports, bool dashboard);
    void route(bool reports, bool dashboard, const HttpRequest& request, HttpResponse& response);
    void answerReport(bool clientInfo, const HttpRequest& request, HttpResponse& response);
    void answerDashboard(const HttpRequest& request, HttpResponse& response);
    bool authorized(const HttpRequest& request) const;

    ReportsOptions m_options;
    IngestQueue m_queue;
    DashboardData m_dashboard;
    RejectionCounters m_rejections;
    std::unique_ptr<HttpListener> m_reports;
    std::unique_ptr<HttpListener> m_dashboardListener;
};

}  // namespace quillmar::reports
