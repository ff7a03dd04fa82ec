#include "testbed/host/UrlLoader.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/PrivateTemp.h"
#include "testbed/host/HeldBytes.h"

namespace quillmar::host {
namespace {

// How much of a response is held for a plug-in that has not taken it yet before the transfer
// is paused, and the largest piece handed to NPP_Write at once. A plug-in writing to disk is
// often slower than a local server: with 1 MiB a 512 MiB download paused 250-500 times, and
// some of those runs took three to six times as long while using no more CPU time (waiting
// on the connection around the pauses); with 16 MiB it pauses a few times at most.
constexpr std::size_t kMaxHeld = 16 << 20;
constexpr std::size_t kMaxPiece = 512 * 1024;
// libcurl's receive buffer. Every piece costs a round of the event loop, NPP_WriteReady,
// NPP_Write and the plug-in's write and flush: with libcurl's default (16 KiB) and 64 KiB
// pieces a 512 MiB download reached 1.3-1.7 GB/s where curl writing the same response to a
// file reached 1.2-1.7 GB/s; with 512 KiB for both the host reaches 2.1-2.3 GB/s.
constexpr long kReceiveBuffer = 512 * 1024;

bool startsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The value of header `name` in a block of "Name: value\n" lines ("" when absent).
std::string headerValue(const std::string& block, const char* name) {
    std::size_t start = 0;
    while (start < block.size()) {
        auto end = block.find('\n', start);
        if (end == std::string::npos) end = block.size();
        const std::string line = block.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos && trim(line.substr(0, colon)).size() == std::strlen(name) &&
            startsWithNoCase(trim(line.substr(0, colon)), name)) {
            return trim(line.substr(colon + 1));
        }
        start = end + 1;
    }
    return std::string();
}

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}

}  // namespace

struct UrlLoader::Request {
    NPP npp = nullptr;
    const NPPluginFuncs* functions = nullptr;
    std::string url;
    bool hasTarget = false;
    bool notify = false;
    void* notifyData = nullptr;

    CURL* easy = nullptr;
    bool attached = false;
    char errorText[CURL_ERROR_SIZE] = {};

    // What the transfer has brought so far (written by libcurl's callbacks).
    std::string headerBlock;
    long blockStatus = 0;
    bool blockHasLocation = false;
    bool headersFinal = false;
    long status = 0;
    std::string finalHeaders;
    HeldBytes held;
    bool heldReserved = false;
    bool paused = false;
    bool finished = false;
    CURLcode result = CURLE_OK;

    // The stream as the plug-in sees it.
    NPStream stream{};
    bool streamOpen = false;
    uint16_t streamType = NP_NORMAL;
    std::string streamUrl;
    std::string streamHeaders;
    std::string mimeType;
    uint64_t delivered = 0;
    std::string fileCopy;
    std::FILE* fileCopyHandle = nullptr;
    bool heldBack = false;
    StreamCost cost;

    bool cancelled = false;
    NPReason cancelReason = NPRES_USER_BREAK;
    bool done = false;
    // Its instance was destroyed (possibly from inside a call for this very request): the
    // plug-in hears nothing more of it.
    bool instanceGone = false;

    std::size_t heldSize() const { return held.size(); }
};

namespace {

size_t onHeader(char* data, size_t size, size_t count, void* userData) {
    auto& request = *static_cast<UrlLoader::Request*>(userData);
    const std::size_t length = size * count;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        request.headerBlock = line + "\n";
        const auto space = line.find(' ');
        request.blockStatus = space == std::string::npos ? 0 : std::atol(line.c_str() + space + 1);
        request.blockHasLocation = false;
    } else if (line.empty()) {
        // The end of one response's headers: a final one unless libcurl goes on to the
        // next (an informational answer, or a redirect it follows).
        const long status = request.blockStatus;
        const bool interim =
            status / 100 == 1 || (status / 100 == 3 && status != 304 && request.blockHasLocation);
        if (!interim) {
            request.headersFinal = true;
            request.status = status;
            request.finalHeaders = request.headerBlock;
        }
    } else {
        request.headerBlock += line + "\n";
        if (startsWithNoCase(line, "location:")) request.blockHasLocation = true;
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* userData) {
    auto& request = *static_cast<UrlLoader::Request*>(userData);
    const std::size_t length = size * count;
    // An error answer's body, and what goes to a browser window, reach no plug-in.
    if (request.hasTarget || (request.headersFinal && !isSuccess(request.status))) return length;
    if (request.heldSize() >= kMaxHeld) {
        if (!request.paused) ++request.cost.pauses;
        request.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Room for the most that is ever held, taken once a response outgrows one receive buffer:
    // grown by doubling, the buffer was copied into ever larger blocks at the start of every
    // large download.
    if (!request.heldReserved &&
        request.held.size() + length > static_cast<std::size_t>(kReceiveBuffer)) {
        request.held.reserve(kMaxHeld + static_cast<std::size_t>(kReceiveBuffer));
        request.heldReserved = true;
    }
    request.held.append(data, length);
    return length;
}

}  // namespace

UrlLoader::UrlLoader(std::string userAgent, PageAddress page, long stallSeconds, Warn warn)
    : m_userAgent(std::move(userAgent)),
      m_page(std::move(page)),
      m_stallSeconds(stallSeconds),
      m_warn(std::move(warn)),
      m_multi(curl_multi_init()) {}

UrlLoader::~UrlLoader() {
    for (auto& request : m_requests) stopTransfer(*request);
    curl_multi_cleanup(m_multi);
}

NPError UrlLoader::get(NPP npp, const NPPluginFuncs* functions, const std::string& address,
                       const char* target, bool notify, void* notifyData) {
    const std::string url = m_page.resolve(address);
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://") &&
        !startsWithNoCase(url, "file://")) {
        m_warn("refused the request for \"" + address + "\": not an http, https or file URL");
        return NPERR_INVALID_URL;
    }
    if (startsWithNoCase(url, "file://") && m_page.origin() != "file://") {
        m_warn("refused the request for \"" + url + "\": a page from the web reads no local file");
        return NPERR_GENERIC_ERROR;
    }
    auto request = std::make_unique<Request>();
    request->npp = npp;
    request->functions = functions;
    request->url = url;
    request->hasTarget = target != nullptr;
    request->notify = notify;
    request->notifyData = notifyData;
    CURL* easy = curl_easy_init();
    if (!easy) return NPERR_OUT_OF_MEMORY_ERROR;
    request->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    if (m_stallSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, m_stallSeconds);
    }
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorText);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        return NPERR_GENERIC_ERROR;
    }
    request->attached = true;
    m_requests.push_back(std::move(request));
    return NPERR_NO_ERROR;
}

NPError UrlLoader::cancel(NPP npp, NPStream* stream, NPReason reason) {
    for (auto& request : m_requests) {
        if (request->npp == npp && &request->stream == stream && request->streamOpen &&
            !request->done) {
            request->cancelled = true;
            request->cancelReason = reason;
            stopTransfer(*request);
            return NPERR_NO_ERROR;
        }
    }
    return NPERR_INVALID_PARAM;
}

void UrlLoader::cancelAll(NPP npp, NPReason reason) {
    for (std::size_t i = 0; i < m_requests.size(); ++i) {
        Request& request = *m_requests[i];
        if (request.npp == npp && !request.done) finish(request, reason);
    }
    forget(npp);
}

void UrlLoader::abandon(NPP npp) {
    for (auto& request : m_requests) {
        if (request->npp != npp) continue;
        stopTransfer(*request);
        request->done = true;
    }
    forget(npp);
}

void UrlLoader::forget(NPP npp) {
    for (auto& request : m_requests) {
        if (request->npp == npp) request->instanceGone = true;
    }
    // The instance may be destroyed from inside a delivery (a page callback of the plug-in's
    // NPP_Write or NPP_DestroyStream): the request being delivered stays until dispatch ends.
    if (m_dispatching > 0) return;
    m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                    [](const auto& request) { return request->done; }),
                     m_requests.end());
}

void UrlLoader::stopTransfer(Request& request) {
    if (!request.easy) return;
    if (request.attached) curl_multi_remove_handle(m_multi, request.easy);
    request.attached = false;
    curl_easy_cleanup(request.easy);
    request.easy = nullptr;
}

void UrlLoader::wakeUp() {
    curl_multi_wakeup(m_multi);
}

// Whether the plug-in has something waiting for it that the network need not be asked about:
// a transfer that ended, an answer without its stream yet, or data for a plug-in that was ready.
bool UrlLoader::hasNews() const {
    return std::any_of(m_requests.begin(), m_requests.end(), [](const auto& request) {
        if (request->done) return false;
        if (request->cancelled) return true;
        // A plug-in that answered NPP_WriteReady with 0 is asked again on the loop's schedule.
        if (request->heldBack) return false;
        return request->finished || (request->headersFinal && !request->streamOpen) ||
               request->heldSize() > 0;
    });
}

void UrlLoader::wait(std::chrono::milliseconds timeout) {
    int running = 0;
    curl_multi_perform(m_multi, &running);
    // A paused transfer's socket is not watched, so waiting would only delay the data that
    // paused it.
    if (!hasNews()) {
        curl_multi_poll(m_multi, nullptr, 0,
                        static_cast<int>(std::max<long long>(0, timeout.count())), nullptr);
        curl_multi_perform(m_multi, &running);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Request* request = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
        if (!request) continue;
        request->finished = true;
        request->result = message->data.result;
        curl_multi_remove_handle(m_multi, request->easy);
        request->attached = false;
    }
}

bool UrlLoader::dispatch() {
    struct Dispatching {
        int& depth;
        explicit Dispatching(int& d) : depth(d) { ++depth; }
        ~Dispatching() { --depth; }
    } dispatching(m_dispatching);
    bool heldBack = false;
    // Plug-in calls made from here may add requests; those wait for the next round.
    const std::size_t count = m_requests.size();
    for (std::size_t i = 0; i < count && i < m_requests.size(); ++i) {
        Request& request = *m_requests[i];
        if (request.done) continue;
        if (!advance(request)) heldBack = heldBack || request.heldBack;
    }
    if (m_dispatching == 1) {
        m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                        [](const auto& request) { return request->done; }),
                         m_requests.end());
    }
    return heldBack;
}

// Moves one request on as far as what has arrived allows; true once it is over.
bool UrlLoader::advance(Request& request) {
    if (request.cancelled) {
        finish(request, request.cancelReason);
        return true;
    }
    if (request.hasTarget) {
        if (!request.finished) return false;
        finish(request,
               request.result == CURLE_OK && (request.status == 0 || isSuccess(request.status))
                   ? NPRES_DONE
                   : NPRES_NETWORK_ERR);
        return true;
    }
    if (!request.streamOpen) {
        const bool ready = request.headersFinal || (request.finished && request.result == CURLE_OK);
        if (!ready) {
            if (!request.finished) return false;
            m_warn("GET " + request.url + " failed: " +
                   (request.errorText[0] ? request.errorText : curl_easy_strerror(request.result)));
            finish(request, NPRES_NETWORK_ERR);
            return true;
        }
        long status = request.status;
        if (!request.headersFinal && request.easy) {
            curl_easy_getinfo(request.easy, CURLINFO_RESPONSE_CODE, &status);
        }
        // No final answer seen but a status code: the transfer ended on a redirect that was
        // not followed.
        const bool accepted = request.headersFinal ? isSuccess(status) : status == 0;
        if (!accepted) {
            m_warn("GET " + request.url + " answered " + std::to_string(status));
            finish(request, NPRES_NETWORK_ERR);
            return true;
        }
        openStream(request);
        if (request.done) return true;
        if (request.cancelled) {
            finish(request, request.cancelReason);
            return true;
        }
        if (!request.streamOpen) {
            finish(request, NPRES_NETWORK_ERR);
            return true;
        }
    }
    if (!deliver(request)) {
        if (request.done) return true;
        finish(request, request.cancelled ? request.cancelReason : NPRES_NETWORK_ERR);
        return true;
    }
    if (request.finished && request.heldSize() == 0) {
        if (request.result != CURLE_OK) {
            m_warn("GET " + request.url + " broke off: " +
                   (request.errorText[0] ? request.errorText : curl_easy_strerror(request.result)));
        }
        finish(request, request.result == CURLE_OK ? NPRES_DONE : NPRES_NETWORK_ERR);
        return true;
    }
    return false;
}

void UrlLoader::openStream(Request& request) {
    long redirects = 0;
    char* effectiveUrl = nullptr;
    curl_off_t length = -1;
    if (request.easy) {
        curl_easy_getinfo(request.easy, CURLINFO_REDIRECT_COUNT, &redirects);
        curl_easy_getinfo(request.easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
        curl_easy_getinfo(request.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    }
    // After a redirect the stream carries the address the answer came from, as Safari's does;
    // the notification keeps the address the plug-in asked for.
    request.streamUrl = redirects > 0 && effectiveUrl ? effectiveUrl : request.url;
    request.streamHeaders = request.finalHeaders;

    uint32_t end = 0;
    if (request.headersFinal) {
        const std::string announced = headerValue(request.finalHeaders, "Content-Length");
        char* stop = nullptr;
        const unsigned long long value = std::strtoull(announced.c_str(), &stop, 10);
        if (!announced.empty() && *stop == '\0' && value <= std::numeric_limits<uint32_t>::max()) {
            end = static_cast<uint32_t>(value);
        }
    } else if (length >= 0 && length <= std::numeric_limits<uint32_t>::max()) {
        end = static_cast<uint32_t>(length);
    }
    uint32_t lastModified = 0;
    const std::string modified = headerValue(request.finalHeaders, "Last-Modified");
    if (!modified.empty()) {
        const time_t when = curl_getdate(modified.c_str(), nullptr);
        if (when > 0 &&
            static_cast<unsigned long long>(when) <= std::numeric_limits<uint32_t>::max()) {
            lastModified = static_cast<uint32_t>(when);
        }
    }
    request.mimeType = headerValue(request.finalHeaders, "Content-Type");
    request.mimeType = trim(request.mimeType.substr(0, request.mimeType.find(';')));
    if (request.mimeType.empty()) request.mimeType = "application/octet-stream";

    NPStream& stream = request.stream;
    stream = NPStream{};
    stream.ndata = &request;
    stream.url = request.streamUrl.c_str();
    stream.end = end;
    stream.lastmodified = lastModified;
    stream.notifyData = request.notifyData;
    stream.headers = request.streamHeaders.empty() ? nullptr : request.streamHeaders.c_str();

    if (!request.functions->newstream) return;
    if (m_costs) m_costs->opening(request.cost);
    uint16_t type = NP_NORMAL;
    NPError result;
    {
        CpuTimeScope inPlugin(m_costs != nullptr, request.cost.pluginCpu);
        result = request.functions->newstream(
            request.npp, const_cast<char*>(request.mimeType.c_str()), &stream, false, &type);
    }
    if (result != NPERR_NO_ERROR) {
        m_warn("NPP_NewStream for " + request.url + " answered error " + std::to_string(result));
        return;
    }
    request.streamOpen = true;
    request.streamType = type;
    if (type == NP_SEEK) {
        m_warn("the plug-in asked for a seekable stream; it gets a normal one");
        request.streamType = NP_NORMAL;
    }
    if (type == NP_ASFILE || type == NP_ASFILEONLY) {
        std::string pattern;
        const int fd = privatetemp::makeFile("quillmar-host-stream.", privatetemp::kTmp, pattern);
        if (fd >= 0) {
            request.fileCopy = pattern;
            request.fileCopyHandle = fdopen(fd, "wb");
            if (!request.fileCopyHandle) close(fd);
        }
    }
}

// Hands the plug-in what has arrived, within what NPP_WriteReady allows. False when the stream
// must end: the plug-in cancelled it or NPP_Write answered an error.
bool UrlLoader::deliver(Request& request) {
    request.heldBack = false;
    const NPPluginFuncs& functions = *request.functions;
    while (request.heldSize() > 0) {
        const char* data = request.held.data();
        std::size_t piece = std::min(request.heldSize(), kMaxPiece);
        if (request.streamType == NP_ASFILEONLY) {
            if (request.fileCopyHandle) std::fwrite(data, 1, piece, request.fileCopyHandle);
            request.held.consume(piece);
            continue;
        }
        int32_t ready = 0x0fffffff;
        if (functions.writeready) {
            CpuTimeScope inPlugin(m_costs != nullptr, request.cost.pluginCpu);
            ready = functions.writeready(request.npp, &request.stream);
        }
        if (request.cancelled || request.done) return false;
        if (ready <= 0) {
            request.heldBack = true;
            break;
        }
        piece = std::min(piece, static_cast<std::size_t>(ready));
        int32_t written = static_cast<int32_t>(piece);
        if (functions.write) {
            CpuTimeScope inPlugin(m_costs != nullptr, request.cost.pluginCpu);
            written = functions.write(request.npp, &request.stream,
                                      static_cast<int32_t>(request.delivered),
                                      static_cast<int32_t>(piece), const_cast<char*>(data));
            ++request.cost.writes;
        }
        if (request.cancelled || request.done) return false;
        if (written < 0) {
            m_warn("NPP_Write for " + request.url + " answered " + std::to_string(written));
            return false;
        }
        written = std::min(written, static_cast<int32_t>(piece));
        if (request.fileCopyHandle) {
            std::fwrite(data, 1, static_cast<std::size_t>(written), request.fileCopyHandle);
        }
        request.held.consume(static_cast<std::size_t>(written));
        request.delivered += static_cast<uint64_t>(written);
        if (written == 0) {
            request.heldBack = true;
            break;
        }
    }
    if (request.paused && request.easy && request.heldSize() < kMaxHeld / 2) {
        request.paused = false;
        curl_easy_pause(request.easy, CURLPAUSE_CONT);
    }
    return true;
}

void UrlLoader::finish(Request& request, NPReason reason) {
    if (request.done) return;
    request.done = true;
    stopTransfer(request);
    const NPPluginFuncs& functions = *request.functions;
    if (request.streamOpen) {
        request.streamOpen = false;
        if (request.fileCopyHandle) {
            std::fclose(request.fileCopyHandle);
            request.fileCopyHandle = nullptr;
            if (reason == NPRES_DONE && functions.asfile) {
                functions.asfile(request.npp, &request.stream, request.fileCopy.c_str());
            }
        }
        const auto ending = m_costs ? m_costs->ending(request.cost) : StreamCostLog::Ending{};
        const double destroyStart = m_costs ? monotonicSeconds() : 0;
        double destroyCpu = 0;
        {
            CpuTimeScope inPlugin(m_costs != nullptr, destroyCpu);
            if (functions.destroystream) {
                functions.destroystream(request.npp, &request.stream, reason);
            }
        }
        if (m_costs) {
            m_costs->ended(request.cost, ending, destroyCpu, monotonicSeconds() - destroyStart,
                           request.streamUrl, request.delivered, reason);
        }
        if (!request.fileCopy.empty()) unlink(request.fileCopy.c_str());
    }
    if (request.notify && functions.urlnotify && !request.instanceGone) {
        functions.urlnotify(request.npp, request.url.c_str(), reason, request.notifyData);
    }
}

}  // namespace quillmar::host
