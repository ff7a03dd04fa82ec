/*
 * Serves every GET through handle. It counts the hit and copies the path's fault under the mutex,
 * then answers with a redirect, a client-information reply, an install-report record or a file. It
 * then lets the fault replace the status or body, and deliver chooses how the body is sent. start
 * runs httplib on its own thread, and stop ends it. m_stopping lets waiting trickle transfers give
 * up at once.
 */
#include "testbed/site/SiteServer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <httplib.h>

namespace quillmar::site {
namespace {

namespace fs = std::filesystem;

// Chosen by extension, case-sensitive. Unknown or missing extensions get application/octet-stream.
std::string contentTypeFor(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".json", "application/json"},
        {".xml", "text/xml"},
        {".txt", "text/plain"},
        {".css", "text/css"},
        {".dmg", "application/x-apple-diskimage"},
        {".pkg", "application/octet-stream"}};
    const auto found = types.find(file.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

// A request path names a file under the served folder only when none of its segments climbs
// out of it.
bool isSafeRelativePath(const std::string& path) {
    // Backslashes and NUL bytes are refused outright. Otherwise a ".." segment anywhere fails, as
    // in "/a/../b".
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
    std::istringstream segments(path);
    std::string segment;
    while (std::getline(segments, segment, '/')) {
        if (segment == "..") return false;
    }
    return true;
}

// Everything after the first "?", still encoded.
std::string queryOf(const std::string& target) {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding: "+" is a space, "%XY" a byte; a "%" not followed by two hex digits stays.
std::string formDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The query's fields as sent: each value runs from the first "=" of its field to the next "&"
// (base64 values end in "=", which a looser split would lose).
std::multimap<std::string, std::string> queryFields(const std::string& query) {
    std::multimap<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string field = query.substr(start, end - start);
        if (!field.empty()) {
            const auto equals = field.find('=');
            fields.emplace(
                formDecode(field.substr(0, equals)),
                equals == std::string::npos ? std::string() : formDecode(field.substr(equals + 1)));
        }
        start = end + 1;
    }
    return fields;
}

}  // namespace

// m_reports is built from m_options.reportsFile, which works only because m_options is declared
// before m_reports.
SiteServer::SiteServer(SiteOptions options)
    : m_options(std::move(options)), m_reports(m_options.reportsFile) {}

SiteServer::~SiteServer() {
    stop();
}

int SiteServer::start(int port) {
    // A second start fails, and so does a start when the reports file could not be opened.
    if (m_server || !m_reports.isOpen()) return -1;
    auto server = std::make_unique<httplib::Server>();
    // httplib writes a response's headers and its body separately; with Nagle's algorithm a
    // small body then waits for the client's delayed acknowledgement of the headers (about
    // 40 ms on Linux), which would show up in every small download's time.
    server->set_tcp_nodelay(true);
    // ".*" sends every GET path to handle.
    server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    });
    const std::string& address = m_options.address;
    // With port 0 the server picks a free port and returns it. A fixed port gives that port, or -1
    // if binding fails.
    const int bound = port == 0 ? server->bind_to_any_port(address)
                                : (server->bind_to_port(address, port) ? port : -1);
    if (bound <= 0) return -1;
    m_server = std::move(server);
    m_port = bound;
    // Reset so that trickles on a restarted server do not end at once.
    m_stopping = false;
    // The raw pointer stays valid because stop joins this thread before releasing the server.
    m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
    // httplib's stop() only reaches a server that is already running: wait for it, so that a
    // stop right after start cannot be lost.
    while (!m_server->is_running() && m_thread.joinable()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_port;
}

void SiteServer::stop() {
    if (!m_server) return;
    // Set before stopping so trickle waits notice within about 10 ms and the join does not wait
    // out their delays.
    m_stopping = true;
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
    m_server.reset();
}

std::string SiteServer::baseUrl() const {
    return "http://" + m_options.address + ":" + std::to_string(m_port);
}

std::string SiteServer::url(const std::string& path) const {
    // "a/b" gives base + "/a/b", and "" gives base + "/".
    return baseUrl() + (path.empty() || path[0] != '/' ? "/" : "") + path;
}

void SiteServer::setFault(const std::string& path, const Fault& fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any earlier fault for the path whole; faults are never merged.
    m_faults[path] = fault;
}

void SiteServer::clearFault(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.erase(path);
}

void SiteServer::clearFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

std::size_t SiteServer::hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_hits.find(path);
    return found == m_hits.end() ? 0 : found->second;
}

void SiteServer::handle(const httplib::Request& request, httplib::Response& response) {
    Fault fault;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every request counts, redirected or faulted ones included, keyed by path without the
        // query.
        ++m_hits[request.path];
        const auto found = m_faults.find(request.path);
        // A copy, so the request is handled outside the lock and a setFault made meanwhile does
        // not change it.
        if (found != m_faults.end()) fault = found->second;
    }
    // A redirect overrides every other fault setting, and nothing is recorded or numbered.
    if (!fault.redirectTo.empty()) {
        response.set_redirect(fault.redirectTo, 302);
        return;
    }

    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    const std::string query = queryOf(request.target);
    if (request.path == m_options.clientInfoPath) {
        answerClientInfo(query, status, body);
    } else if (request.path == m_options.installLogPath) {
        // Install reports are answered with 200 and an empty text/plain body.
        m_reports.record("installlog", query, queryFields(query));
    } else {
        answerFile(request.path, status, body, contentType);
    }

    // Applied after the path's own handling, so a faulted client-information request is still
    // recorded and still uses up a sequence number.
    if (fault.status != 0) {
        status = fault.status;
        body = std::to_string(status) + " (fault injected by quillmar-site)\n";
        contentType = "text/plain";
    }
    // A fault body replaces even the injected status text.
    if (fault.body) body = *fault.body;
    deliver(fault, status, std::move(body), contentType, response);
}

void SiteServer::answerClientInfo(const std::string& query, int& status, std::string& body) {
    // The atomic increment gives each request its own number; the first one is "1".
    const std::string clientSeq = std::to_string(++m_clientSeq);
    m_reports.record("clientinfo", query, queryFields(query), {{"assignedClientSeq", clientSeq}});
    status = 200;
    body = "result=true&clientSeq=" + clientSeq;
}

void SiteServer::answerFile(const std::string& path, int& status, std::string& body,
                            std::string& contentType) const {
    status = 404;
    body = "not found\n";
    if (m_options.root.empty() || !isSafeRelativePath(path)) return;
    // relative_path drops the leading "/", so joining does not replace the root. "/docs/" becomes
    // root/docs, then root/docs/index.html.
    fs::path file = fs::path(m_options.root) / fs::path(path).relative_path();
    std::error_code error;
    if (fs::is_directory(file, error)) file /= "index.html";
    // Anything missing or unreadable leaves the 404 set above.
    if (!fs::is_regular_file(file, error)) return;
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::ostringstream content;
    content << in.rdbuf();
    status = 200;
    body = content.str();
    // The type comes from the file actually read, so a folder's index is served as text/html.
    contentType = contentTypeFor(file);
}

void SiteServer::deliver(const Fault& fault, int status, std::string body,
                         const std::string& contentType, httplib::Response& response) {
    response.status = status;
    // announce takes precedence over drop, trickle and chunked.
    if (fault.announce) {
        // One write of the whole body under a smaller Content-Length.
        auto content = std::make_shared<const std::string>(std::move(body));
        response.set_content_provider(
            *fault.announce, contentType,
            [content](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // Only the call at offset 0 writes, and it writes the whole body whatever length
                // was announced.
                return offset == 0 && sink.write(content->data(), content->size());
            });
        return;
    }
    // With no transfer fault, the body goes out at once.
    if (!fault.dropAfter && fault.trickleBytes == 0 && !fault.chunked) {
        response.set_content(body, contentType);
        return;
    }

    auto content = std::make_shared<const std::string>(std::move(body));
    // With a 100-byte body and dropAfter 40, limit is 40 and drops is true. A dropAfter of 500
    // sends the whole body and drops nothing.
    const std::size_t limit = std::min(fault.dropAfter.value_or(content->size()), content->size());
    const bool drops = limit < content->size();
    // A trickle size of 0 sends the rest in one write.
    const std::size_t piece = fault.trickleBytes == 0 ? content->size() : fault.trickleBytes;
    const auto delay = fault.trickleDelay;
    // A pointer to the atomic member, so the providers running later still see a stop.
    auto stopping = &m_stopping;

    // Sends the next piece after the trickle delay; false ends the transfer by closing the
    // connection, which is how a drop is made.
    auto sendFrom = [content, limit, piece, delay, stopping](std::size_t offset,
                                                             httplib::DataSink& sink) {
        // offset counts the body bytes already sent.
        if (offset >= limit) return false;
        // Waits in 10 ms steps, checking for a stop between them: a delay of 25 ms sleeps 10, 10,
        // then 5.
        for (auto waited = std::chrono::milliseconds(0); waited < delay && !*stopping;
             waited += std::chrono::milliseconds(10)) {
            std::this_thread::sleep_for(std::min(std::chrono::milliseconds(10), delay - waited));
        }
        if (*stopping) return false;
        // With piece 16 and limit 40 this writes 16, 16 and 8 bytes; the next call, at offset 40,
        // returns false and closes the connection.
        return sink.write(content->data() + offset, std::min(piece, limit - offset));
    };

    if (fault.chunked) {
        response.set_chunked_content_provider(
            contentType, [sendFrom, limit, drops](std::size_t offset, httplib::DataSink& sink) {
                // At the limit, done() ends the chunked body properly unless a drop was asked for.
                // Returning false then closes the connection with no final chunk.
                if (offset >= limit) {
                    if (drops) return false;
                    sink.done();
                    return true;
                }
                return sendFrom(offset, sink);
            });
    } else {
        // The full size is announced, but sendFrom stops at limit, so a drop leaves the body short
        // of its Content-Length.
        response.set_content_provider(
            content->size(), contentType,
            [sendFrom](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return sendFrom(offset, sink);
            });
    }
}

}  // namespace quillmar::site
