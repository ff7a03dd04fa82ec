#pragma once
// The browser's network side for plug-in requests: libcurl multi transfers driven by the
// host's single event loop, delivered to the plug-in in NPAPI's order on the same thread:
//   NPP_NewStream, then NPP_WriteReady / NPP_Write for each piece (never more than WriteReady
//   allowed), then NPP_DestroyStream, then NPP_URLNotify (for requests made with notification).
// An HTTP error status or a failed connection gives no stream, only NPP_URLNotify with
// NPRES_NETWORK_ERR; a transfer broken after the stream opened gives NPP_DestroyStream and
// NPP_URLNotify with NPRES_NETWORK_ERR. Redirects are followed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testbed/host/PageAddress.h"
#include "testbed/host/StreamCostLog.h"
#include "npapi/npfunctions.h"

typedef void CURLM;

namespace quillmar::host {

class UrlLoader {
public:
    using Warn = std::function<void(const std::string&)>;
    // Requests are resolved against `page`. A transfer that receives nothing for
    // `stallSeconds` fails (0: never).
    UrlLoader(std::string userAgent, PageAddress page, long stallSeconds, Warn warn);
    ~UrlLoader();
    UrlLoader(const UrlLoader&) = delete;
    UrlLoader& operator=(const UrlLoader&) = delete;

    // NPN_GetURL / NPN_GetURLNotify. `functions` are the plug-in's entry points for `npp`.
    // The address is resolved against the page first, as WebKit resolves it; the stream and
    // the notification carry the resolved address. With a target the answer goes to a browser
    // window: there is no stream, only the notification. Returns at once; NPERR_INVALID_URL
    // for what cannot be fetched, NPERR_GENERIC_ERROR for a local file asked for by a page
    // from the web (WebKit lets no such page load one).
    NPError get(NPP npp, const NPPluginFuncs* functions, const std::string& address,
                const char* target, bool notify, void* notifyData);

    // NPN_DestroyStream by the plug-in: the transfer stops, and (on the loop, right after the
    // current call into the plug-in) NPP_DestroyStream and NPP_URLNotify follow with `reason`.
    NPError cancel(NPP npp, NPStream* stream, NPReason reason);

    // The instance is going away: every transfer of `npp` ends now with `reason`
    // (NPP_DestroyStream for open streams, NPP_URLNotify where asked for).
    void cancelAll(NPP npp, NPReason reason);

    // The instance never came to life (its NPP_New failed): its transfers stop without a word
    // to it.
    void abandon(NPP npp);

    // Anything in flight or waiting for delivery.
    bool busy() const { return !m_requests.empty(); }

    // Waits up to `timeout` for network activity (or wakeUp), then moves the transfers on.
    void wait(std::chrono::milliseconds timeout);
    // Calls the plug-ins with what has arrived. Returns whether a stream is held back because
    // its plug-in was not ready (so the loop should come back soon).
    bool dispatch();
    // Ends a wait early (safe from any thread).
    void wakeUp();

    // The page the requests are resolved against.
    const PageAddress& page() const { return m_page; }

    // Each stream's costs go to `log` (which outlives the loader) from now on.
    void measureCosts(StreamCostLog* log) { m_costs = log && log->enabled() ? log : nullptr; }

    // One request with its transfer and its stream (defined with the loader's code).
    struct Request;

private:
    bool hasNews() const;
    bool advance(Request& request);
    bool deliver(Request& request);
    void openStream(Request& request);
    void finish(Request& request, NPReason reason);
    void stopTransfer(Request& request);
    // Marks every request of `npp` as no longer the plug-in's and drops the ended ones.
    void forget(NPP npp);

    std::string m_userAgent;
    PageAddress m_page;
    long m_stallSeconds;
    Warn m_warn;
    CURLM* m_multi;
    std::vector<std::unique_ptr<Request>> m_requests;
    StreamCostLog* m_costs = nullptr;
    // dispatch() calls on the stack: requests are only dropped by the outermost.
    int m_dispatching = 0;
};

}  // namespace quillmar::host
