#include "tools/reports/ReportsServer.h"

#include <chrono>

#include <httplib.h>
#include <openssl/crypto.h>

#include "tools/reports/DashboardPage.h"
#include "tools/reports/ReportParser.h"

namespace quillmar::reports {
namespace {

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string queryOf(const std::string& target) {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

int statusFor(Rejection rejection) {
    switch (rejection) {
        case Rejection::TooLong:
            return 414;
        case Rejection::Flood:
            return 429;
        default:
            return 400;
    }
}

long long bucketOf(const httplib::Request& request) {
    if (!request.has_param("bucket")) return 3600;
    const std::string text = request.get_param_value("bucket");
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 3600;
    return std::max(60LL, std::stoll(text));
}

std::string urlEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace

ReportsServer::ReportsServer(ReportsOptions options)
    : m_options(std::move(options)),
      m_queue(
          [database = m_options.database] {
              return std::make_unique<ReportStore>(openDatabase(database));
          },
          m_options.maxWaiting, m_options.maxBatch),
      m_dashboard([database = m_options.database] { return openDatabase(database); }) {}

ReportsServer::~ReportsServer() {
    stop();
}

bool ReportsServer::start(std::string& error) {
    try {
        m_queue.start();
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    const bool separate = m_options.dashboardAddress.has_value();
    if (!listen(m_reports, m_options.address, m_options.port, true, !separate, error)) {
        stop();
        return false;
    }
    if (separate && !listen(m_dashboardListener, *m_options.dashboardAddress,
                            m_options.dashboardPort, false, true, error)) {
        stop();
        return false;
    }
    return true;
}

bool ReportsServer::listen(Listener& listener, const std::string& address, int port, bool reports,
                           bool dashboard, std::string& error) {
    auto server = std::make_unique<httplib::Server>();
    // A report's answer is small; Nagle's algorithm would hold it for the client's delayed
    // acknowledgement of the headers.
    server->set_tcp_nodelay(true);
    server->set_keep_alive_max_count(10000);
    const std::size_t threads = m_options.threads;
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->Get(".*", [this, reports, dashboard](const httplib::Request& request,
                                                 httplib::Response& response) {
        if (reports && request.path == m_options.clientInfoPath) {
            answerReport(true, request, response);
        } else if (reports && request.path == m_options.installLogPath) {
            answerReport(false, request, response);
        } else if (dashboard) {
            answerDashboard(request, response);
        } else {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
        }
    });
    const int bound = port == 0 ? server->bind_to_any_port(address)
                                : (server->bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port);
        return false;
    }
    listener.server = std::move(server);
    listener.address = address;
    listener.port = bound;
    listener.thread = std::thread([s = listener.server.get()] { s->listen_after_bind(); });
    while (!listener.server->is_running() && listener.thread.joinable()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ReportsServer::stop() {
    for (Listener* listener : {&m_reports, &m_dashboardListener}) {
        if (!listener->server) continue;
        listener->server->stop();
        if (listener->thread.joinable()) listener->thread.join();
        listener->server.reset();
    }
    m_queue.stop();
}

std::string ReportsServer::baseUrl() const {
    return "http://" + m_reports.address + ":" + std::to_string(m_reports.port);
}

std::string ReportsServer::dashboardUrl() const {
    if (!m_dashboardListener.server) return baseUrl();
    return "http://" + m_dashboardListener.address + ":" + std::to_string(m_dashboardListener.port);
}

void ReportsServer::answerReport(bool clientInfo, const httplib::Request& request,
                                 httplib::Response& response) {
    const std::string query = queryOf(request.target);
    ParsedReport parsed = clientInfo ? parseClientInfo(query) : parseInstallLog(query);
    if (!parsed.report) {
        m_rejections.count(parsed.rejection);
        response.status = statusFor(parsed.rejection);
        response.set_content("result=false&error=" + std::string(rejectionName(parsed.rejection)) +
                                 "\n" + parsed.detail + "\n",
                             "text/plain");
        return;
    }
    parsed.report->receivedAtMs = nowMs();
    parsed.report->peerAddress = request.remote_addr;
    auto outcome = m_queue.submit(std::move(*parsed.report));
    if (!outcome) {
        m_rejections.count(Rejection::Flood);
        response.status = 429;
        response.set_header("Retry-After", "1");
        response.set_content("result=false&error=flood\n", "text/plain");
        return;
    }
    const IngestOutcome stored = outcome->get();
    if (!stored.stored) {
        m_rejections.countStoreFailure();
        response.status = 503;
        response.set_header("Retry-After", "5");
        response.set_content("result=false&error=not_stored\n", "text/plain");
        return;
    }
    // The plug-in reads the values up to the next "&" or the end of the body, untrimmed: no
    // line break may follow the number.
    response.set_content(
        clientInfo ? "result=true&clientSeq=" + std::to_string(stored.clientSeq) : "result=true",
        "text/plain");
}

bool ReportsServer::authorized(const httplib::Request& request) const {
    const std::string& token = m_options.dashboardToken;
    if (token.empty()) return true;
    std::string given;
    const std::string bearer = "Bearer ";
    const std::string header = request.get_header_value("Authorization");
    if (header.rfind(bearer, 0) == 0) {
        given = header.substr(bearer.size());
    } else if (request.has_param("token")) {
        given = request.get_param_value("token");
    }
    return given.size() == token.size() &&
           CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

void ReportsServer::answerDashboard(const httplib::Request& request, httplib::Response& response) {
    if (!authorized(request)) {
        m_rejections.countUnauthorized();
        response.status = 401;
        response.set_header("WWW-Authenticate", "Bearer");
        response.set_content("a dashboard token is required\n", "text/plain");
        return;
    }
    // Customers' addresses are on these pages: no caching anywhere on the way.
    response.set_header("Cache-Control", "no-store");
    const long long bucket = bucketOf(request);
    try {
        const std::string api = "/api/";
        if (request.path == "/") {
            DashboardView view;
            view.bucketSeconds = bucket;
            if (!m_options.dashboardToken.empty()) {
                view.linkQuery = "token=" + urlEncoded(m_options.dashboardToken);
            }
            for (const std::string& name : DashboardData::tableNames()) {
                if (name == "reports") continue;
                view.tables[name] = *m_dashboard.table(name, bucket);
            }
            view.tables["rejections"] = m_rejections.table();
            response.set_content(dashboardPage(view), "text/html; charset=utf-8");
            return;
        }
        if (request.path.rfind(api, 0) == 0) {
            const std::string name = request.path.substr(api.size());
            std::optional<ReportTable> table =
                name == "rejections" ? std::optional<ReportTable>(m_rejections.table())
                                     : m_dashboard.table(name, bucket);
            if (table) {
                if (request.get_param_value("format") == "csv") {
                    response.set_header("Content-Disposition",
                                        "attachment; filename=\"" + name + ".csv\"");
                    response.set_content(tableCsv(*table), "text/csv; charset=utf-8");
                } else {
                    response.set_content(tableJson(*table), "application/json");
                }
                return;
            }
        }
        response.status = 404;
        response.set_content("not found\n", "text/plain");
    } catch (const DatabaseError& error) {
        response.status = 503;
        response.set_content(std::string("the database cannot be read: ") + error.what() + "\n",
                             "text/plain");
    }
}

}  // namespace quillmar::reports
