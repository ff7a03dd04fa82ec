/*
 * Serves the plug-in's two report requests and the dashboard over HTTP. A report request is
 * parsed, stamped with its arrival time and peer address, and handed to the write queue. Its
 * answer waits until the queue says whether the report's batch was stored, so success is sent only
 * after a commit. Dashboard requests need the token when one is set, and read tables from the
 * database or, for rejections, from in-memory counters. start must succeed before the URL getters
 * are called.
 */
#include "tools/reports/ReportsServer.h"

#include <algorithm>
#include <chrono>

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

// Room in a request's head beside the longest query: the method, the path, the protocol and a
// browser's headers (cookies included).
constexpr std::size_t kHeadRoomBytes = 64 * 1024;

// A long query gives 414 and a full queue 429; every other refusal gives 400.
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

// The chart bucket in seconds. A missing value, one with non-digits or one over 9 digits gives
// 3600, and smaller values are raised to 60: "30" gives 60 and "900" gives 900.
long long bucketOf(const HttpRequest& request) {
    const std::string text = request.parameter("bucket").value_or("");
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return 3600;
    return std::max(60LL, std::stoll(text));
}

// Keeps letters, digits and "-_.~" and writes every other byte as %XX in upper-case hex: "a b/c"
// becomes "a%20b%2Fc".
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

// Each factory captures its own copy of the database setting. The queue's factory wraps a new
// connection in a ReportStore, and the dashboard's returns a plain connection.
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
        // The queue starts first, so a database that cannot be opened fails start before any
        // listener takes requests.
        m_queue.start();
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    // With no separate dashboard address, the reports listener also serves the dashboard.
    const bool separate = m_options.dashboardAddress.has_value();
    m_reports = makeListener(true, !separate);
    if (!m_reports->start(m_options.address, m_options.port, error)) {
        // stop checks each listener before stopping it, so a listener that was never made is
        // skipped.
        stop();
        return false;
    }
    if (separate) {
        m_dashboardListener = makeListener(false, true);
        if (!m_dashboardListener->start(*m_options.dashboardAddress, m_options.dashboardPort,
                                        error)) {
            stop();
            return false;
        }
    }
    return true;
}

std::unique_ptr<HttpListener> ReportsServer::makeListener(bool reports, bool dashboard) {
    HttpLimits limits;
    // The longest report the parser takes fits, with its path and a browser's headers; a
    // longer request is refused before it is read whole, and counted all the same.
    limits.maxHeadBytes = kMaxQueryBytes + kHeadRoomBytes;
    // Allows one concurrent request per configured thread, and at least that many connections so
    // each such request can have one.
    limits.concurrentRequests = static_cast<unsigned>(m_options.threads);
    limits.connections = std::max(limits.connections, limits.concurrentRequests);
    return std::make_unique<HttpListener>(
        [this, reports, dashboard](const HttpRequest& request, HttpResponse& response) {
            route(reports, dashboard, request, response);
        },
        [this](HttpRefusal refusal) {
            // Requests that the HTTP layer refuses before routing are counted under the same
            // names: an oversized head as too_long and anything else as malformed.
            m_rejections.count(refusal == HttpRefusal::TooLong ? Rejection::TooLong
                                                               : Rejection::Malformed);
        },
        limits);
}

void ReportsServer::route(bool reports, bool dashboard, const HttpRequest& request,
                          HttpResponse& response) {
    // Any method other than GET or HEAD gets 404 on either listener.
    if (request.method() != "GET" && request.method() != "HEAD") {
        response.status = 404;
        response.setContent("not found\n", "text/plain");
    } else if (reports && request.path() == m_options.clientInfoPath) {
        answerReport(true, request, response);
    } else if (reports && request.path() == m_options.installLogPath) {
        answerReport(false, request, response);
    } else if (dashboard) {
        answerDashboard(request, response);
    } else {
        response.status = 404;
        response.setContent("not found\n", "text/plain");
    }
}

void ReportsServer::stop() {
    // The listeners first: the requests in progress are answered while the writer still runs.
    for (auto* listener : {&m_reports, &m_dashboardListener}) {
        if (*listener) (*listener)->stop();
    }
    m_queue.stop();
}

// Valid only after a successful start, once m_reports exists.
std::string ReportsServer::baseUrl() const {
    return "http://" + m_reports->address() + ":" + std::to_string(m_reports->port());
}

std::string ReportsServer::dashboardUrl() const {
    // Falls back to the reports address when the dashboard shares that listener.
    if (!m_dashboardListener) return baseUrl();
    return "http://" + m_dashboardListener->address() + ":" +
           std::to_string(m_dashboardListener->port());
}

void ReportsServer::answerReport(bool clientInfo, const HttpRequest& request,
                                 HttpResponse& response) {
    const std::string query = request.query();
    ParsedReport parsed = clientInfo ? parseClientInfo(query) : parseInstallLog(query);
    // A refusal is answered at once with "result=false&error=<name>" and the detail on the next
    // line; nothing reaches the queue.
    if (!parsed.report) {
        m_rejections.count(parsed.rejection);
        response.status = statusFor(parsed.rejection);
        response.setContent("result=false&error=" + std::string(rejectionName(parsed.rejection)) +
                                "\n" + parsed.detail + "\n",
                            "text/plain");
        return;
    }
    parsed.report->receivedAtMs = nowMs();
    parsed.report->peerAddress = request.peerAddress();
    auto outcome = m_queue.submit(std::move(*parsed.report));
    // An empty result means the queue already holds its maximum of waiting reports.
    if (!outcome) {
        m_rejections.count(Rejection::Flood);
        response.status = 429;
        response.setHeader("Retry-After", "1");
        response.setContent("result=false&error=flood\n", "text/plain");
        return;
    }
    // Blocks this request's thread until the batch holding the report is committed or has failed.
    const IngestOutcome stored = outcome->get();
    // When the batch failed, nothing of this report was stored, so it is answered with 503 instead
    // of success.
    if (!stored.stored) {
        m_rejections.countStoreFailure();
        response.status = 503;
        response.setHeader("Retry-After", "5");
        response.setContent("result=false&error=not_stored\n", "text/plain");
        return;
    }
    // The plug-in reads the values up to the next "&" or the end of the body, untrimmed: no
    // line break may follow the number.
    response.setContent(
        clientInfo ? "result=true&clientSeq=" + std::to_string(stored.clientSeq) : "result=true",
        "text/plain");
}

// Every request passes when no token is set. Otherwise an "Authorization: Bearer" header is used
// when present, and the token parameter only when it is not.
bool ReportsServer::authorized(const HttpRequest& request) const {
    const std::string& token = m_options.dashboardToken;
    if (token.empty()) return true;
    std::string given;
    const std::string bearer = "Bearer ";
    const std::string header = request.header("Authorization");
    if (header.rfind(bearer, 0) == 0) {
        given = header.substr(bearer.size());
    } else {
        given = request.parameter("token").value_or("");
    }
    // Lengths are compared first because CRYPTO_memcmp compares a fixed count of bytes, taking the
    // same time wherever they differ.
    return given.size() == token.size() &&
           CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

void ReportsServer::answerDashboard(const HttpRequest& request, HttpResponse& response) {
    if (!authorized(request)) {
        m_rejections.countUnauthorized();
        response.status = 401;
        response.setHeader("WWW-Authenticate", "Bearer");
        response.setContent("a dashboard token is required\n", "text/plain");
        return;
    }
    // Customers' addresses are on these pages: no caching anywhere on the way.
    response.setHeader("Cache-Control", "no-store");
    // Read before the routes below because the page and the API tables both use it.
    const long long bucket = bucketOf(request);
    try {
        const std::string api = "/api/";
        if (request.path() == "/") {
            DashboardView view;
            view.bucketSeconds = bucket;
            // When a token is set, the page's links carry it as a URL-encoded query, so requests
            // made from the page pass authorized.
            if (!m_options.dashboardToken.empty()) {
                view.linkQuery = "token=" + urlEncoded(m_options.dashboardToken);
            }
            for (const std::string& name : DashboardData::tableNames()) {
                // The "reports" table is left off the page and is reached only through the API.
                if (name == "reports") continue;
                view.tables[name] = *m_dashboard.table(name, bucket);
            }
            // Rejection counts come from this process's counters, not from the database.
            view.tables["rejections"] = m_rejections.table();
            response.setContent(dashboardPage(view), "text/html; charset=utf-8");
            return;
        }
        if (request.path().rfind(api, 0) == 0) {
            const std::string name = request.path().substr(api.size());
            // A name that is neither "rejections" nor a dashboard table gives no table and falls
            // through to 404.
            std::optional<ReportTable> table =
                name == "rejections" ? std::optional<ReportTable>(m_rejections.table())
                                     : m_dashboard.table(name, bucket);
            if (table) {
                // CSV is sent only for format=csv; any other format, or none, gives JSON.
                if (request.parameter("format") == "csv") {
                    response.setHeader("Content-Disposition",
                                       "attachment; filename=\"" + name + ".csv\"");
                    response.setContent(tableCsv(*table), "text/csv; charset=utf-8");
                } else {
                    response.setContent(tableJson(*table), "application/json");
                }
                return;
            }
        }
        response.status = 404;
        response.setContent("not found\n", "text/plain");
    } catch (const DatabaseError& error) {
        response.status = 503;
        response.setContent(std::string("the database cannot be read: ") + error.what() + "\n",
                            "text/plain");
    }
}

}  // namespace quillmar::reports
