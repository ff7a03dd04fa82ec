#pragma once
// quillmar-reports' HTTP/1.1 server, on libmicrohttpd, with limits the service sets itself:
// how much of a request's head (request line and headers) is read, how many connections are
// kept, how many requests are handled at once, how long an idle connection is kept. Each
// connection has a thread of its own, so a handler may wait (for a commit) without holding up
// any other client. A request the listener refuses on its own (a head over the limit, a line
// that is not HTTP) is answered with a 4xx and reported, so that it is counted like every other
// refusal.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct MHD_Connection;
struct MHD_Daemon;

namespace quillmar::reports {

class HttpRequest {
public:
    HttpRequest(MHD_Connection* connection, std::string method, std::string path,
                const std::string& target);

    const std::string& method() const { return m_method; }
    // The path, percent-decoded.
    const std::string& path() const { return m_path; }
    // The request target exactly as the client sent it: path, "?" and the query.
    const std::string& target() const { return m_target; }
    // The query as sent, without its "?" ("" when there is none).
    std::string query() const;
    // The first value of the query field `name`, form-decoded ("" for a field without "=").
    // Nothing when there is no such field or it does not decode.
    std::optional<std::string> parameter(const std::string& name) const;
    // The first header of that name, in any case; "" when there is none.
    std::string header(const char* name) const;
    // The client's address ("127.0.0.1", "::1").
    std::string peerAddress() const;

private:
    MHD_Connection* m_connection;
    std::string m_method;
    std::string m_path;
    const std::string& m_target;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;

    void setContent(std::string text, std::string type) {
        body = std::move(text);
        contentType = std::move(type);
    }
    void setHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

struct HttpLimits {
    // The longest request head (request line and headers) read; a longer one is refused with
    // 414 (request line) or 431 (headers).
    std::size_t maxHeadBytes = 64 * 1024;
    // Connections kept open at once. libmicrohttpd closes a connection beyond them at once, so
    // this is well above what is handled at once: a browser's report waits rather than fails.
    unsigned connections = 1000;
    // Requests handled at once; the others wait for their turn.
    unsigned concurrentRequests = 64;
    // A connection idle this long is closed.
    unsigned idleSeconds = 5;
};

// Why the listener refused a request before any handler saw it.
enum class HttpRefusal {
    TooLong,    // the request line or the headers are longer than the limit
    Malformed,  // not an HTTP request the listener reads
};

class HttpListener {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
    using RefusalCounter = std::function<void(HttpRefusal)>;

    // `handler` answers every request read whole, on the request's connection thread; it may
    // block. `refused` hears of each request the listener answered on its own.
    HttpListener(Handler handler, RefusalCounter refused, HttpLimits limits);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Listens on `address` (a name or a numeric IPv4 or IPv6 address) and `port` (0: a free
    // one). False, with `error` set, when it cannot.
    bool start(const std::string& address, int port, std::string& error);
    // Stops listening and waits for the requests in progress to be answered.
    void stop();

    bool running() const { return m_daemon != nullptr; }
    const std::string& address() const { return m_address; }
    int port() const { return m_port; }

    // Used by libmicrohttpd's callbacks. False when no answer could be queued (the connection
    // is then closed).
    bool answer(MHD_Connection* connection, const std::string& path, const std::string& method,
                const std::string& target);
    void refusedByServer(unsigned status);

private:
    Handler m_handler;
    RefusalCounter m_refused;
    HttpLimits m_limits;
    std::mutex m_turnMutex;
    std::condition_variable m_turnFreed;
    unsigned m_handling = 0;
    MHD_Daemon* m_daemon = nullptr;
    std::string m_address;
    int m_port = -1;
};

}  // namespace quillmar::reports
