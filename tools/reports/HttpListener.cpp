#include "tools/reports/HttpListener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdarg>
#include <cstring>
#include <memory>

#include <microhttpd.h>

#include "tools/reports/QueryText.h"

namespace quillmar::reports {
namespace {

// One per connection, for the life of the connection: the target of the request being read.
// libmicrohttpd gives its handler the path decoded and the query taken apart; the service reads
// the query exactly as the plug-in wrote it.
struct ConnectionState {
    std::string target;
    // The handler has seen the request's headers once: the answer comes at the next call, after
    // any body (an answer queued before the body is read closes a kept-alive connection).
    bool headersSeen = false;
    bool answered = false;
};

// The one message libmicrohttpd writes when it answers a request itself (a head too long, not
// HTTP); its first argument is the status.
constexpr char kRefusalMessage[] = "Error processing request (HTTP response code is %u";

void logMessage(void* listener, const char* format, va_list args) {
    // Everything else libmicrohttpd says is about one client's connection (closed early, timed
    // out): the operator is not told of each.
    if (std::strncmp(format, kRefusalMessage, sizeof kRefusalMessage - 1) != 0) return;
    static_cast<HttpListener*>(listener)->refusedByServer(va_arg(args, unsigned int));
}

void notifyConnection(void*, MHD_Connection*, void** socketContext,
                      MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        *socketContext = new ConnectionState;
    } else {
        delete static_cast<ConnectionState*>(*socketContext);
        *socketContext = nullptr;
    }
}

ConnectionState* stateOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionState*>(info->socket_context) : nullptr;
}

// Called with the request target as sent, before it is taken apart; what it returns is the
// request's context in the handler.
void* startRequest(void*, const char* target, MHD_Connection* connection) {
    ConnectionState* state = stateOf(connection);
    if (state) {
        state->target = target;
        state->headersSeen = false;
        state->answered = false;
    }
    return state;
}

MHD_Result handleRequest(void* listener, MHD_Connection* connection, const char* path,
                         const char* method, const char*, const char*, std::size_t* uploadSize,
                         void** requestContext) {
    auto* state = static_cast<ConnectionState*>(*requestContext);
    if (!state) return MHD_NO;
    if (!state->headersSeen) {
        state->headersSeen = true;
        return MHD_YES;
    }
    // No route reads a body: it is dropped. When one comes, the answer goes out at its first
    // piece and the connection closes after it.
    *uploadSize = 0;
    if (state->answered) return MHD_YES;
    state->answered = true;
    return static_cast<HttpListener*>(listener)->answer(connection, path, method, state->target)
               ? MHD_YES
               : MHD_NO;
}

MHD_Result queueResponse(MHD_Connection* connection, const HttpResponse& response) {
    std::unique_ptr<MHD_Response, decltype(&MHD_destroy_response)> reply(
        MHD_create_response_from_buffer(
            response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY),
        MHD_destroy_response);
    if (!reply) return MHD_NO;
    MHD_add_response_header(reply.get(), MHD_HTTP_HEADER_CONTENT_TYPE,
                            response.contentType.c_str());
    for (const auto& [name, value] : response.headers) {
        MHD_add_response_header(reply.get(), name.c_str(), value.c_str());
    }
    return MHD_queue_response(connection, static_cast<unsigned>(response.status), reply.get());
}

}  // namespace

HttpRequest::HttpRequest(MHD_Connection* connection, std::string method, std::string path,
                         const std::string& target)
    : m_connection(connection),
      m_method(std::move(method)),
      m_path(std::move(path)),
      m_target(target) {}

std::string HttpRequest::query() const {
    const auto mark = m_target.find('?');
    return mark == std::string::npos ? std::string() : m_target.substr(mark + 1);
}

std::optional<std::string> HttpRequest::parameter(const std::string& name) const {
    const std::string text = query();
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string field = text.substr(start, end - start);
        start = end + 1;
        const auto equals = field.find('=');
        if (formDecode(field.substr(0, equals)) != name) continue;
        return equals == std::string::npos ? std::optional<std::string>(std::string())
                                           : formDecode(field.substr(equals + 1));
    }
    return std::nullopt;
}

std::string HttpRequest::header(const char* name) const {
    const char* value = MHD_lookup_connection_value(m_connection, MHD_HEADER_KIND, name);
    return value ? value : "";
}

std::string HttpRequest::peerAddress() const {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(m_connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "";
    char text[INET6_ADDRSTRLEN] = "";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    }
    return text;
}

HttpListener::HttpListener(Handler handler, RefusalCounter refused, HttpLimits limits)
    : m_handler(std::move(handler)), m_refused(std::move(refused)), m_limits(limits) {}

HttpListener::~HttpListener() {
    stop();
}

bool HttpListener::start(const std::string& address, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    error = "cannot listen on " + address + ":" + std::to_string(port);
    if (resolved != 0) {
        error += " (" + std::string(gai_strerror(resolved)) + ")";
        return false;
    }
    for (const addrinfo* candidate = found; candidate && !m_daemon;
         candidate = candidate->ai_next) {
        unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                         MHD_USE_POLL | MHD_USE_ERROR_LOG;
        if (candidate->ai_family == AF_INET6) flags |= MHD_USE_IPv6;
        // The logger comes first, so that it hears everything.
        m_daemon = MHD_start_daemon(
            flags, 0, nullptr, nullptr, &handleRequest, this, MHD_OPTION_EXTERNAL_LOGGER,
            &logMessage, this, MHD_OPTION_SOCK_ADDR, candidate->ai_addr,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, m_limits.maxHeadBytes,
            // The buffer a long request line is read into grows in large steps: each step scans
            // what was read for the line's end again.
            MHD_OPTION_CONNECTION_MEMORY_INCREMENT, static_cast<std::size_t>(64 * 1024),
            MHD_OPTION_CONNECTION_LIMIT, m_limits.connections, MHD_OPTION_CONNECTION_TIMEOUT,
            m_limits.idleSeconds, MHD_OPTION_NOTIFY_CONNECTION, &notifyConnection, nullptr,
            MHD_OPTION_URI_LOG_CALLBACK, &startRequest, nullptr, MHD_OPTION_END);
    }
    if (!m_daemon) return false;
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    if (!bound || bound->port == 0) {
        stop();
        return false;
    }
    error.clear();
    m_address = address;
    m_port = bound->port;
    return true;
}

void HttpListener::stop() {
    if (!m_daemon) return;
    MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
}

bool HttpListener::answer(MHD_Connection* connection, const std::string& path,
                          const std::string& method, const std::string& target) {
    HttpResponse response;
    // A turn among the requests handled at once, held while the handler runs.
    {
        std::unique_lock<std::mutex> lock(m_turnMutex);
        m_turnFreed.wait(lock, [this] { return m_handling < m_limits.concurrentRequests; });
        ++m_handling;
    }
    struct TurnRelease {
        HttpListener& listener;
        ~TurnRelease() {
            {
                std::lock_guard<std::mutex> lock(listener.m_turnMutex);
                --listener.m_handling;
            }
            listener.m_turnFreed.notify_one();
        }
    } turn{*this};
    try {
        m_handler(HttpRequest(connection, method, path, target), response);
    } catch (const std::exception& failure) {
        response = HttpResponse{};
        response.status = 500;
        response.setContent(std::string("internal error: ") + failure.what() + "\n", "text/plain");
    }
    return queueResponse(connection, response) == MHD_YES;
}

void HttpListener::refusedByServer(unsigned status) {
    m_refused(status == MHD_HTTP_URI_TOO_LONG || status == MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE
                  ? HttpRefusal::TooLong
                  : HttpRefusal::Malformed);
}

}  // namespace quillmar::reports
