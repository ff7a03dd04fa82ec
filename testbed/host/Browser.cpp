/*
 * Drives one page and the NPAPI plug-ins it embeds. The constructor makes this the process-wide
 * browser for current() and builds the page runtime; run reads the page, scans the plug-in folder,
 * runs the page script, turns the event loop until the deadline or an exit request, then tears
 * down. embed picks a bundle for a MIME type, loads its module once per bundle path and creates an
 * instance through NPP_New, NPP_SetWindow and the scriptable object; destroyInstance undoes that.
 * The NPN entries taking an NPP look the instance up and refuse dead ones, while the page-side
 * methods forward to the display and the loop.
 */
#include "testbed/host/Browser.h"

#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "testbed/host/Variants.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/Refusal.h"

namespace quillmar::host {
namespace {

// Set by the constructor and cleared by the destructor; a second Browser would overwrite it, and
// destroying either one clears it.
Browser* gCurrent = nullptr;

// How long teardown may take after the time limit before the process is ended regardless
// (a plug-in can block the thread, for example in a privileged installation).
constexpr std::chrono::seconds kTeardownGrace(30);

std::string fileUrl(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return "file://" + (error ? path : absolute.string());
}

PageAddress pageAddressOf(const HostOptions& options) {
    const auto given =
        PageAddress::parse(options.pageUrl.empty() ? fileUrl(options.page) : options.pageUrl);
    return given ? *given : *PageAddress::parse("file:///");
}

}  // namespace

Browser* Browser::current() {
    return gCurrent;
}

Browser::Browser(const HostOptions& options)
    : m_options(options),
      m_display(stderr),
      m_objects([this](const std::string& text) { m_display.note(text); }),
      m_functions(makeBrowserFunctions()),
      m_streamCosts(options.streamCostsFile),
      m_loader(options.userAgent, pageAddressOf(options), options.stallSeconds,
               [this](const std::string& text) { m_display.note(text); }),
      m_loop(m_loader) {
    gCurrent = this;
    if (m_streamCosts.failed()) {
        m_display.note("cannot write stream costs to " + options.streamCostsFile);
    }
    m_loader.measureCosts(&m_streamCosts);
    // Built last, in the body, because it takes the address from the loader's page.
    m_page = std::make_unique<PageRuntime>(m_identifiers, m_objects, *this, options.userAgent,
                                           m_loader.page().href());
}

Browser::~Browser() {
    tearDown();
    gCurrent = nullptr;
}

int Browser::run() {
    std::string source, reason;
    // An unreadable page is refused before the plug-in folder is scanned, and run returns
    // refuseInput's status.
    if (!quillmar::cli::readInputFile(m_options.page, source, reason))
        return quillmar::cli::refuseInput(std::cerr, "quillmar-host", m_options.page, reason);

    // Scanned before the page runs, so the script's embed calls find bundles; m_page already
    // exists, so setPlugins passes the list to the page.
    reloadPluginFolder(false);

    using Clock = EventLoop::Clock;
    // A limit of zero or less means no deadline and no watchdog. A limit of 2.5 gives a deadline
    // 2.5 s from now.
    const bool limited = m_options.timeoutSeconds > 0;
    const auto deadline =
        limited ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(m_options.timeoutSeconds))
                : Clock::time_point::max();

    // The time limit holds even when a plug-in blocks the thread.
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool finished = false;
    std::thread watchdog;
    if (limited) {
        watchdog = std::thread([&] {
            std::unique_lock<std::mutex> lock(watchMutex);
            // Waits until the deadline plus the grace; the predicate covers spurious wakeups and a
            // notify sent before the wait began. On timeout _exit skips destructors and atexit
            // handlers, so a plug-in blocked in the loop or in teardown cannot hold the process.
            if (!watchWake.wait_until(lock, deadline + kTeardownGrace, [&] { return finished; })) {
                std::fprintf(stderr, "quillmar-host: the page did not end within its time limit\n");
                std::fflush(stderr);
                std::fflush(stdout);
                _exit(124);
            }
        });
    }

    m_page->run(source, m_options.page);
    // Answers false when the deadline passed; an exit() call from the page ends the loop early
    // through m_exitRequested.
    const bool inTime = m_loop.run(deadline, [this] { return m_exitRequested; });
    if (!inTime) {
        std::ostringstream limit;
        limit << "time limit of " << m_options.timeoutSeconds << " s reached";
        m_display.note(limit.str());
    }
    // Runs while the watchdog still waits, so an NPP_Destroy or NP_Shutdown that blocks still ends
    // the process at the deadline plus the grace.
    tearDown();

    if (limited) {
        {
            std::lock_guard<std::mutex> lock(watchMutex);
            // Set under the mutex so the watchdog's predicate cannot miss it between its check and
            // its wait.
            finished = true;
        }
        watchWake.notify_all();
        watchdog.join();
    }
    std::fflush(stdout);
    // The page's own exit code wins, then 124 for the time limit, then 1 when any page error was
    // reported.
    if (m_exitRequested) return m_exitCode;
    if (!inTime) return 124;
    return m_pageErrors > 0 ? 1 : 0;
}

void Browser::tearDown() {
    // A null m_page marks teardown as done, so the destructor's call after run() returns here.
    if (!m_page) return;
    // Instances go first, while modules and page are still there, since NPP_Destroy runs plug-in
    // code; instances already dead are skipped by destroyInstance's guard.
    for (auto& instance : m_instances) destroyInstance(*instance);
    m_page->releasePluginObjects();
    m_page.reset();
    // A module's NP_Shutdown may still release objects of its own; what is alive after it was
    // never released.
    for (auto& entry : m_modules) entry.second->shutdown();
    // Counted only after every module's shutdown had its chance to release objects.
    const std::size_t leaked = m_objects.pluginObjectsAlive();
    if (leaked > 0) {
        m_display.note(std::to_string(leaked) +
                       " plug-in object(s) still referenced after the page closed");
    }
    m_modules.clear();
}

// ---- plug-ins and instances

void Browser::reloadPluginFolder(bool reloadPages) {
    // Replaces the whole list; modules already in m_modules stay keyed by bundle path, and live
    // instances keep their module.
    m_plugins = scanPluginFolder(m_options.pluginsDir,
                                 [this](const std::string& bundle, const std::string& reason) {
                                     m_display.note("skipped " + bundle + ": " + reason);
                                 });
    if (m_page) m_page->setPlugins(m_plugins);
    // The flag only adds this note; the page is not run again.
    if (reloadPages) m_display.note("plug-ins reloaded (the page itself is not reloaded)");
}

PluginModule* Browser::moduleFor(const BundleInfo& bundle, std::string& error) {
    // operator[] inserts an empty slot, which is erased on a failed load so that m_modules never
    // holds a null module that tearDown would call shutdown() on.
    auto& slot = m_modules[bundle.path];
    if (!slot) {
        slot = PluginModule::load(bundle, &m_functions, error);
        if (!slot) {
            m_modules.erase(bundle.path);
            return nullptr;
        }
    }
    return slot.get();
}

Browser::Instance* Browser::instanceOf(NPP npp) const {
    if (!npp) return nullptr;
    for (const auto& instance : m_instances) {
        // An NPP is the address of an Instance's npp member; each Instance lives on the heap, so
        // the address stays valid as the vector grows. Dead instances stay listed, so callers also
        // test alive.
        if (&instance->npp == npp) return instance.get();
    }
    return nullptr;
}

bool Browser::isLive(NPP npp) const {
    const Instance* instance = instanceOf(npp);
    return instance && instance->alive;
}

NPObject* Browser::embed(const std::string& mimeType, const Attributes& attributes,
                         std::string& error) {
    const BundleInfo* bundle = nullptr;
    // With several bundles for one type, the first in name order wins.
    for (const auto& candidate : m_plugins) {
        if (candidate.handles(mimeType)) {
            bundle = &candidate;
            break;
        }
    }
    if (!bundle) {
        error = "no plug-in for " + mimeType;
        m_display.note(error);
        return nullptr;
    }
    PluginModule* module = moduleFor(*bundle, error);
    if (!module) {
        m_display.note(error);
        return nullptr;
    }

    // Listed before NPP_New so that calls the plug-in makes from inside NPP_New, such as setValue
    // choosing an event model, find this instance.
    m_instances.push_back(std::make_unique<Instance>());
    Instance& instance = *m_instances.back();
    instance.module = module;
    instance.mimeType = mimeType;
    // "type" always comes first, and any page attribute of that name is dropped; getValue's
    // element rebuild starts at index 1 to skip it.
    instance.names.push_back("type");
    instance.values.push_back(mimeType);
    uint32_t width = 1;
    uint32_t height = 1;
    for (const auto& [name, value] : attributes) {
        if (strcasecmp(name.c_str(), "type") == 0) continue;
        instance.names.push_back(name);
        instance.values.push_back(value);
        // Parsed as a decimal prefix: width="300px" gives 300, a non-number gives 0, and a value
        // above 65535 is ignored, leaving the default of 1.
        const unsigned long number = std::strtoul(value.c_str(), nullptr, 10);
        if (strcasecmp(name.c_str(), "width") == 0 && number <= UINT16_MAX)
            width = static_cast<uint32_t>(number);
        if (strcasecmp(name.c_str(), "height") == 0 && number <= UINT16_MAX)
            height = static_cast<uint32_t>(number);
    }
    // The char* arrays point into the instance's own strings, which outlive the NPP_New call.
    std::vector<char*> names;
    std::vector<char*> values;
    for (std::size_t i = 0; i < instance.names.size(); ++i) {
        names.push_back(instance.names[i].data());
        values.push_back(instance.values[i].data());
    }

    const NPPluginFuncs& functions = module->functions();
    NPError result =
        functions.newp(instance.mimeType.data(), &instance.npp, NP_EMBED,
                       static_cast<int16_t>(names.size()), names.data(), values.data(), nullptr);
    // The failed instance stays in m_instances, marked dead, so later calls with its NPP are
    // refused.
    if (result != NPERR_NO_ERROR) {
        // A failed NPP_New leaves no instance: NPP_Destroy is not called, and nothing it
        // started reaches it.
        instance.alive = false;
        m_loader.abandon(&instance.npp);
        m_loop.removeTimersOf(&instance.npp);
        m_loop.removePostedOf(&instance.npp);
        m_objects.invalidateOwnedBy(&instance.npp);
        error = "NPP_New for " + mimeType + " failed with error " + std::to_string(result);
        m_display.note(error);
        return nullptr;
    }
    // Only a note: the instance goes on with its event model unset.
    if (instance.eventModel != NPEventModelCocoa && m_options.cocoa) {
        m_display.note(bundle->filename + " did not choose the Cocoa event model");
    }

    // The CoreGraphics drawing model's window: an NP_CGContext (context and window, both
    // unset since nothing is drawn).
    instance.window.window = instance.windowContext;
    instance.window.width = width;
    instance.window.height = height;
    // NPRect is top, left, bottom, right, so bottom is the height and right the width.
    instance.window.clipRect =
        NPRect{0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
    instance.window.type = NPWindowTypeDrawable;
    if (functions.setwindow) functions.setwindow(&instance.npp, &instance.window);

    NPObject* scriptObject = nullptr;
    // alive is tested again because plug-in code has run since NPP_New and may have led to the
    // instance's destruction.
    result = functions.getvalue && instance.alive
                 ? functions.getvalue(&instance.npp, NPPVpluginScriptableNPObject, &scriptObject)
                 : NPERR_GENERIC_ERROR;
    // isAlive rejects a pointer the registry does not hold as a live object. The instance stays
    // alive here and is destroyed at teardown.
    if (result != NPERR_NO_ERROR || !scriptObject || !m_objects.isAlive(scriptObject)) {
        error = bundle->filename + " gives no script object";
        m_display.note(error);
        return nullptr;
    }
    instance.scriptObject = scriptObject;
    return scriptObject;
}

bool Browser::destroyInstanceOf(NPObject* scriptObject) {
    for (auto& instance : m_instances) {
        // destroying excludes an instance already queued. The queued call is posted with no owner,
        // so removePostedOf for this instance cannot cancel it.
        if (instance->alive && !instance->destroying && instance->scriptObject == scriptObject) {
            Instance* target = instance.get();
            // At once, as WebKit destroys the instance of a removed element, even when the
            // plug-in is below this script call on the stack.
            if (!m_options.queuedDestroy) {
                destroyInstance(*target);
                return true;
            }
            instance->destroying = true;
            m_loop.post(nullptr, [this, target] { destroyInstance(*target); });
            return true;
        }
    }
    return false;
}

void Browser::destroyInstance(Instance& instance) {
    // The guard makes repeated calls harmless, as when teardown reaches an instance the page
    // already destroyed.
    if (!instance.alive) return;
    instance.destroying = true;
    // Streams end before the instance does, with a network error, as WebKit ends them when a
    // page is closed or left; requests made meanwhile are refused (getUrl).
    m_loader.cancelAll(&instance.npp, NPRES_NETWORK_ERR);
    m_loop.removeTimersOf(&instance.npp);
    m_loop.removePostedOf(&instance.npp);
    NPSavedData* saved = nullptr;
    instance.module->functions().destroy(&instance.npp, &saved);
    // Saved data is not kept; it is freed with the browser's allocator, as NPAPI has the plug-in
    // allocate it through NPN_MemAlloc.
    if (saved) {
        browserFree(saved->buf);
        browserFree(saved);
    }
    instance.alive = false;
    // Objects owned by the instance are invalidated only after NPP_Destroy, so the plug-in can
    // still use them while it is destroyed.
    m_objects.invalidateOwnedBy(&instance.npp);
    if (instance.element) {
        m_objects.release(instance.element);
        instance.element = nullptr;
    }
}

// ---- browser functions with an instance

NPError Browser::getUrl(NPP npp, const char* url, const char* target, bool notify,
                        void* notifyData) {
    Instance* instance = instanceOf(npp);
    if (!instance || !instance->alive) return NPERR_INVALID_INSTANCE_ERROR;
    // WebKit refuses a going instance's requests as it refuses any other.
    if (instance->destroying) return NPERR_GENERIC_ERROR;
    if (!url) return NPERR_INVALID_URL;
    return m_loader.get(npp, &instance->module->functions(), url, target, notify, notifyData);
}

NPError Browser::destroyStream(NPP npp, NPStream* stream, NPReason reason) {
    if (!isLive(npp)) return NPERR_INVALID_INSTANCE_ERROR;
    return m_loader.cancel(npp, stream, reason);
}

void Browser::status(NPP, const char* message) {
    if (message) m_display.note(std::string("status: ") + message);
}

NPError Browser::getValue(NPP npp, NPNVariable variable, void* value) {
    if (!value) return NPERR_INVALID_PARAM;
    auto answer = [value](bool yes) {
        *static_cast<NPBool*>(value) = yes;
        return NPERR_NO_ERROR;
    };
    // These answers need no instance, so they work for any NPP, null included.
    switch (variable) {
        case NPNVsupportsCoreGraphicsBool:
            return answer(m_options.coreGraphics);
        case NPNVsupportsCocoaBool:
            return answer(m_options.cocoa);
        case NPNVsupportsQuickDrawBool:
        case NPNVsupportsOpenGLBool:
        case NPNVsupportsCoreAnimationBool:
        case NPNVsupportsInvalidatingCoreAnimationBool:
        case NPNVsupportsCarbonBool:
        case NPNVsupportsUpdatedCocoaTextInputBool:
        case NPNVasdEnabledBool:
        case NPNVisOfflineBool:
        case NPNVprivateModeBool:
        case NPNVSupportsXEmbedBool:
            return answer(false);
        case NPNVjavascriptEnabledBool:
        case NPNVSupportsWindowless:
            return answer(true);
        case NPNVcontentsScaleFactor:
            *static_cast<double*>(value) = 1.0;
            return NPERR_NO_ERROR;
        default:
            break;
    }

    // Everything below needs a live instance and a page.
    Instance* instance = instanceOf(npp);
    if (!instance || !instance->alive || !m_page) return NPERR_INVALID_INSTANCE_ERROR;
    switch (variable) {
        case NPNVWindowNPObject:
            *static_cast<NPObject**>(value) = m_page->window();
            return NPERR_NO_ERROR;
        case NPNVPluginElementNPObject:
            if (!instance->element) {
                Attributes attributes;
                // Starts at 1 to leave out the leading "type" entry.
                for (std::size_t i = 1; i < instance->names.size(); ++i) {
                    attributes.emplace_back(instance->names[i], instance->values[i]);
                }
                // Made once and kept on the instance; every answer retains it, so each caller owns
                // one reference, and the instance's own is released in destroyInstance.
                instance->element = m_page->newElement(instance->mimeType, attributes);
            }
            *static_cast<NPObject**>(value) = m_objects.retain(instance->element);
            return NPERR_NO_ERROR;
        case NPNVdocumentOrigin: {
            const std::string origin = m_loader.page().origin();
            // Allocated with the browser allocator, terminator included, so the plug-in can free
            // it through NPN_MemFree.
            auto* copy = static_cast<char*>(browserAlloc(origin.size() + 1));
            std::memcpy(copy, origin.c_str(), origin.size() + 1);
            *static_cast<char**>(value) = copy;
            return NPERR_NO_ERROR;
        }
        case NPNVpluginDrawingModel:
            // Stays -1 until setValue has accepted CoreGraphics.
            if (instance->drawingModel < 0) return NPERR_GENERIC_ERROR;
            *static_cast<int*>(value) = instance->drawingModel;
            return NPERR_NO_ERROR;
        default:
            return NPERR_GENERIC_ERROR;
    }
}

NPError Browser::setValue(NPP npp, NPPVariable variable, void* value) {
    Instance* instance = instanceOf(npp);
    if (!instance || !instance->alive) return NPERR_INVALID_INSTANCE_ERROR;
    // Models are passed as the pointer value itself.
    const auto model = static_cast<int>(reinterpret_cast<intptr_t>(value));
    switch (variable) {
        case NPPVpluginDrawingModel:
            if (model != NPDrawingModelCoreGraphics || !m_options.coreGraphics) {
                return NPERR_GENERIC_ERROR;
            }
            instance->drawingModel = model;
            return NPERR_NO_ERROR;
        case NPPVpluginEventModel:
            if (model != NPEventModelCocoa || !m_options.cocoa) return NPERR_GENERIC_ERROR;
            instance->eventModel = model;
            return NPERR_NO_ERROR;
        // Other variables are accepted and ignored.
        default:
            return NPERR_NO_ERROR;
    }
}

void Browser::asyncCall(NPP npp, void (*function)(void*), void* userData) {
    if (!function) return;
    // Posted under the npp so removePostedOf drops it on destruction; isLive is checked again when
    // it runs.
    m_loop.post(npp, [this, npp, function, userData] {
        if (isLive(npp)) function(userData);
    });
}

uint32_t Browser::scheduleTimer(NPP npp, uint32_t interval, bool repeat,
                                void (*function)(NPP, uint32_t)) {
    if (!function || !isLive(npp)) return 0;
    // Shared because the callback is built before addTimer returns the id and reads it only when
    // it fires. A return of 0 means refused.
    auto id = std::make_shared<uint32_t>(0);
    *id = m_loop.addTimer(std::chrono::milliseconds(interval), repeat, npp,
                          [this, npp, function, id] {
                              if (isLive(npp)) function(npp, *id);
                          });
    return *id;
}

void Browser::unscheduleTimer(NPP npp, uint32_t id) {
    // A dead instance's timers were already removed by destroyInstance, so nothing is done for it.
    if (isLive(npp)) m_loop.removeTimer(id);
}

// ---- the page's side

bool Browser::confirm(const std::string& question) {
    bool answer = false;
    // The configured answer wins, then a prompt on a terminal; otherwise the answer is no. Typing
    // "yes" gives true, while end of input or "n" gives false.
    if (m_options.confirm) {
        answer = *m_options.confirm;
    } else if (isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "%s [y/N] ", question.c_str());
        std::fflush(stderr);
        char line[64] = {};
        answer = std::fgets(line, sizeof line, stdin) && (line[0] == 'y' || line[0] == 'Y');
    }
    m_display.confirmation(question, answer);
    return answer;
}

void Browser::alert(const std::string& message) {
    m_display.note("alert: " + message);
}

void Browser::exit(int code) {
    m_exitRequested = true;
    m_exitCode = code;
}

void Browser::pageCalled(const std::string& name, const NPVariant* args, uint32_t count) {
    // Null when no arguments were passed, so calls that need one are ignored.
    const NPVariant* first = count > 0 && args ? &args[0] : nullptr;
    if (name == "QM_setInstallList" && first) {
        m_display.installList(variantString(*first));
    } else if (name == "QM_setInstallMessage" && first) {
        m_display.message(variantString(*first));
    } else if (name == "QM_setInstallStage" && first) {
        m_display.stage(variantString(*first));
    } else if (name == "QM_setInstallProgress" && first) {
        // A double is truncated, so 42.9 shows as 42; NaN, infinities and other types are ignored.
        if (first->type == NPVariantType_Int32) m_display.progress(first->value.intValue);
        if (first->type == NPVariantType_Double && std::isfinite(first->value.doubleValue)) {
            m_display.progress(static_cast<int>(first->value.doubleValue));
        }
    } else if (name == "QM_complete") {
        m_display.complete();
    } else if (name == "QM_updated") {
        m_display.updated();
    }
}

void Browser::pageError(const std::string& text) {
    ++m_pageErrors;
    m_display.note("page error: " + text);
}

uint32_t Browser::setTimer(std::chrono::milliseconds delay, bool repeat,
                           std::function<void()> callback) {
    // No owning instance, so page timers outlive any plug-in instance and are removed only through
    // clearTimer.
    return m_loop.addTimer(delay, repeat, nullptr, std::move(callback));
}

void Browser::clearTimer(uint32_t id) {
    m_loop.removeTimer(id);
}

}  // namespace quillmar::host
