// Pieces of quillmar-host that are plain logic: its command line, identifiers, the object
// registry's reference counting and the bytes held for a plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/host/HeldBytes.h"
#include "testbed/host/HostOptions.h"
#include "testbed/host/IdentifierTable.h"
#include "testbed/host/ObjectRegistry.h"
#include "testbed/host/PageAddress.h"
#include "tools/cli/CommandLine.h"

using quillmar::host::HostOptions;

namespace {

// Parses a quillmar-host command line; the exit status when it should not run, else nothing.
std::optional<int> parse(std::vector<const char*> args, HostOptions& options,
                         std::string* complaint = nullptr) {
    // The program name is put in front as argv[0], so callers list only options.
    args.insert(args.begin(), "quillmar-host");
    std::ostringstream out, err;
    const auto commandLine = quillmar::host::hostCommandLine(options);
    // parseCommandLine returns an exit status when the host should not run and nothing when it
    // should; its messages go to err.
    const auto status = quillmar::cli::parseCommandLine(*commandLine, static_cast<int>(args.size()),
                                                        args.data(), out, err);
    if (complaint) *complaint = err.str();
    return status;
}

TEST(HostOptions, ReadEveryOptionAndRefuseBadOnes) {
    HostOptions options;
    // ASSERT_FALSE on the optional means no exit status, that is, the line was accepted.
    ASSERT_FALSE(parse({"--page", "p.js", "--plugins-dir", "dir", "--user-agent", "UA", "--confirm",
                        "no", "--timeout", "2.5", "--stall-timeout", "5", "--no-coregraphics",
                        "--no-cocoa", "--stream-costs", "costs.jsonl"},
                       options));
    EXPECT_EQ(options.page, "p.js");
    EXPECT_EQ(options.pluginsDir, "dir");
    EXPECT_EQ(options.userAgent, "UA");
    // confirm is an optional: "no" gives false, and with no --confirm it stays empty.
    EXPECT_EQ(options.confirm, false);
    EXPECT_DOUBLE_EQ(options.timeoutSeconds, 2.5);
    EXPECT_EQ(options.stallSeconds, 5);
    EXPECT_FALSE(options.coreGraphics);
    EXPECT_FALSE(options.cocoa);
    EXPECT_EQ(options.streamCostsFile, "costs.jsonl");

    HostOptions onTheWeb;
    ASSERT_FALSE(parse({"--page", "p.js", "--page-url", "http://127.0.0.1:8080/p.html"}, onTheWeb));
    EXPECT_EQ(onTheWeb.pageUrl, "http://127.0.0.1:8080/p.html");

    HostOptions defaults;
    ASSERT_FALSE(parse({"--page", "p.js"}, defaults));
    // The default plug-in folder contains /Library/Internet Plug-Ins, whatever comes before it.
    EXPECT_NE(defaults.pluginsDir.find("/Library/Internet Plug-Ins"), std::string::npos);
    EXPECT_EQ(defaults.userAgent, quillmar::host::kDefaultUserAgent);
    EXPECT_FALSE(defaults.confirm.has_value());
    EXPECT_TRUE(defaults.coreGraphics && defaults.cocoa);
    EXPECT_EQ(defaults.stallSeconds, 60);
    EXPECT_TRUE(defaults.streamCostsFile.empty());
    EXPECT_TRUE(defaults.pageUrl.empty());

    // A repeated option takes its last value, so a harness can append an override.
    HostOptions overridden;
    ASSERT_FALSE(parse({"--page", "p.js", "--timeout", "60", "--timeout", "0.3"}, overridden));
    EXPECT_DOUBLE_EQ(overridden.timeoutSeconds, 0.3);

    // The command lines below are refused in turn. There is no --page and no value for --page.
    // --confirm gets a value that is neither yes nor no. --timeout gets a negative, non-finite,
    // suffixed or too large value. --stall-timeout gets a fraction or more than 86400 seconds. An
    // unknown option appears. --page-url is relative, not http, or has an empty host. The page is
    // given without its option.
    const std::vector<std::vector<const char*>> refused = {
        {},
        {"--page"},
        {"--page", "p.js", "--confirm", "maybe"},
        {"--page", "p.js", "--timeout", "-1"},
        {"--page", "p.js", "--timeout", "nan"},
        {"--page", "p.js", "--timeout", "inf"},
        {"--page", "p.js", "--timeout", "5s"},
        {"--page", "p.js", "--timeout", "1000001"},
        {"--page", "p.js", "--stall-timeout", "2.5"},
        {"--page", "p.js", "--stall-timeout", "86401"},
        {"--page", "p.js", "--colour", "red"},
        {"--page", "p.js", "--page-url", "/p.html"},
        {"--page", "p.js", "--page-url", "ftp://h/p.html"},
        {"--page", "p.js", "--page-url", "http:///p.html"},
        {"p.js"},
    };
    for (const auto& args : refused) {
        HostOptions ignored;
        std::string complaint;
        // Each refusal must give status 2 and a complaint that starts with the program name. The
        // failure message shows the last argument, or "(none)".
        EXPECT_EQ(parse(args, ignored, &complaint), 2) << (args.empty() ? "(none)" : args.back());
        EXPECT_EQ(complaint.find("quillmar-host: "), 0u) << complaint;
    }
}

// A plug-in's request resolved against the page as WebKit resolves it: relative paths, queries,
// scheme-relative and absolute addresses, dot segments, what a browser drops or encodes.
TEST(PageAddress, ResolvesRequestsAgainstThePage) {
    using quillmar::host::PageAddress;
    // The fragment stays in href. An empty reference resolves to the page without it, as the first
    // case shows.
    const auto page = PageAddress::parse("http://127.0.0.1:8080/dir/page-1.html?x=1#top");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->href(), "http://127.0.0.1:8080/dir/page-1.html?x=1#top");
    EXPECT_EQ(page->origin(), "http://127.0.0.1:8080");
    const std::pair<std::string, std::string> cases[] = {
        {"", "http://127.0.0.1:8080/dir/page-1.html?x=1"},
        {"?clientSeq=1&a=b", "http://127.0.0.1:8080/dir/page-1.html?clientSeq=1&a=b"},
        {"#here", "http://127.0.0.1:8080/dir/page-1.html?x=1#here"},
        {"/log/install?a", "http://127.0.0.1:8080/log/install?a"},
        {"installlog", "http://127.0.0.1:8080/dir/installlog"},
        {"../up/./x", "http://127.0.0.1:8080/up/x"},
        {"../../../x", "http://127.0.0.1:8080/x"},
        {"sub/", "http://127.0.0.1:8080/dir/sub/"},
        {"//log.test:81/i?q", "http://log.test:81/i?q"},
        {"https://Other.Test/a/../b", "https://other.test/b"},
        {"HTTP://h", "http://h/"},
        {" \t/a\tb\r\n ", "http://127.0.0.1:8080/ab"},
        {"\\\\h\\x", "http://h/x"},
        {"a b/\xC3\xA9?q r", "http://127.0.0.1:8080/dir/a%20b/%C3%A9?q%20r"},
        {"/%41?%42", "http://127.0.0.1:8080/%41?%42"},
        {"javascript:alert(1)", ""},
        {"data:text/plain,x", ""},
    };
    for (const auto& [reference, expected] : cases) {
        EXPECT_EQ(page->resolve(reference), expected) << reference;
    }

    const auto local = PageAddress::parse("file:///tmp/a b/page.js");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->href(), "file:///tmp/a%20b/page.js");
    EXPECT_EQ(local->origin(), "file://");
    EXPECT_EQ(local->resolve("/clientinfo?x"), "file:///clientinfo?x");
    // The https default port 443 is dropped from the origin but kept in href.
    EXPECT_EQ(PageAddress::parse("https://h:443")->origin(), "https://h");
    EXPECT_EQ(PageAddress::parse("https://h:443")->href(), "https://h:443/");
    for (const char* refused : {"", "/p.html", "p.html", "ftp://h/p", "http:///p", "http:p"}) {
        EXPECT_FALSE(PageAddress::parse(refused)) << refused;
    }
}

// Whatever mix of arrivals and partial takes, the held bytes are the response's untaken rest in
// order; taking part of them moves nothing, and taking all of them starts the buffer over.
TEST(HeldBytes, KeepTheUntakenRestInOrder) {
    quillmar::host::HeldBytes held;
    std::string sent;
    std::size_t taken = 0;
    unsigned seed = 7;
    for (int step = 0; step < 2000; ++step) {
        // A fixed seed makes the sequence of takes and appends the same on every run.
        seed = seed * 1103515245u + 12345u;
        // Each step moves 0 to 2999 bytes. About one step in three takes, and the others append.
        const std::size_t amount = (seed >> 8) % 3000;
        if (seed % 3 == 0) {
            const char* before = held.data();
            const std::size_t take = std::min(amount, held.size());
            held.consume(take);
            taken += take;
            if (held.size() > 0) {
                // A partial take must only move the data pointer forward by take bytes, which
                // shows the remaining bytes were not copied.
                ASSERT_EQ(held.data(), before + take);
            }
        } else {
            std::string piece(amount, '\0');
            // Each byte is its offset in the whole stream, modulo 256, so a lost, repeated or
            // reordered byte shows in the comparison.
            for (std::size_t i = 0; i < amount; ++i) piece[i] = static_cast<char>(sent.size() + i);
            held.append(piece.data(), piece.size());
            sent += piece;
        }
        ASSERT_EQ(std::string(held.data(), held.size()), sent.substr(taken)) << "step " << step;
    }
    // Taking more than is held empties the buffer rather than failing.
    held.consume(held.size() + 10);
    EXPECT_EQ(held.size(), 0u);
    const char* start = held.data();
    held.append("abc", 3);
    // Once empty, the next append writes at the buffer's start again instead of after the taken
    // bytes.
    EXPECT_EQ(held.data(), start);
    EXPECT_EQ(std::string(held.data(), held.size()), "abc");
}

TEST(IdentifierTable, InternsStringsAndIntegersApart) {
    quillmar::host::IdentifierTable table;
    NPIdentifier name = table.forString("Show");
    EXPECT_EQ(table.forString("Show"), name);
    EXPECT_NE(table.forString("show"), name);
    NPIdentifier seven = table.forInt(7);
    EXPECT_EQ(table.forInt(7), seven);
    EXPECT_NE(seven, table.forString("7"));
    EXPECT_TRUE(table.isString(name));
    EXPECT_FALSE(table.isString(seven));
    EXPECT_EQ(table.name(name), "Show");
    EXPECT_EQ(table.intValue(seven), 7);
    // An identifier made from a string has no integer value and reads as INT32_MIN.
    EXPECT_EQ(table.intValue(name), INT32_MIN);
    EXPECT_EQ(table.key(seven), "7");
    int foreign = 0;
    // A pointer the table did not hand out is unknown, and its name is empty.
    EXPECT_FALSE(table.isKnown(&foreign));
    EXPECT_EQ(table.name(&foreign), "");
}

// A class that counts what the registry does with its objects.
struct Counts {
    int allocated = 0;
    int deallocated = 0;
    int invalidated = 0;
};
// The NPClass callbacks are plain function pointers with no context, so they count into a global
// that each test resets.
Counts gCounts;

NPObject* countedAllocate(NPP, NPClass*) {
    ++gCounts.allocated;
    // The registry is handed this object and must give it back to countedDeallocate to free.
    return new NPObject();
}
void countedDeallocate(NPObject* object) {
    ++gCounts.deallocated;
    delete object;
}
void countedInvalidate(NPObject*) {
    ++gCounts.invalidated;
}

// Only allocate, deallocate and invalidate are set, and the other callbacks stay null.
NPClass gCountedClass = {NP_CLASS_STRUCT_VERSION,
                         countedAllocate,
                         countedDeallocate,
                         countedInvalidate,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr};

TEST(ObjectRegistry, CountsReferencesAndRefusesMisuse) {
    gCounts = Counts{};
    std::vector<std::string> warnings;
    quillmar::host::ObjectRegistry registry(
        [&](const std::string& text) { warnings.push_back(text); });
    NPP_t owner{};
    NPObject* object = registry.create(&owner, &gCountedClass);
    ASSERT_NE(object, nullptr);
    // create hands back the object with one reference, held by the caller.
    EXPECT_EQ(object->referenceCount, 1u);
    EXPECT_EQ(object->_class, &gCountedClass);
    registry.retain(object);
    // A retain and a release balance each other, so the count returns to 1 and nothing is freed.
    registry.release(object);
    EXPECT_EQ(gCounts.deallocated, 0);
    registry.invalidateOwnedBy(&owner);
    // Invalidating the same owner twice calls the class's invalidate only once.
    registry.invalidateOwnedBy(&owner);
    EXPECT_EQ(gCounts.invalidated, 1);
    EXPECT_TRUE(registry.isAlive(object));
    // An invalidated object stays alive until its last release but may no longer be used.
    EXPECT_FALSE(registry.isUsable(object));
    registry.release(object);
    EXPECT_EQ(gCounts.deallocated, 1);
    EXPECT_EQ(registry.pluginObjectsAlive(), 0u);

    // A release too many, or of something never created, is reported and changes nothing.
    registry.release(object);
    NPObject stranger{};
    registry.retain(&stranger);
    // The extra release and the retain of a stranger each give one warning, and neither one frees
    // anything.
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_EQ(gCounts.deallocated, 1);

    // Without an allocate function the object is plain memory, freed by the registry.
    NPClass plain = {NP_CLASS_STRUCT_VERSION,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr};
    // A class without allocate or deallocate still counts as a live plug-in object until it is
    // released.
    NPObject* simple = registry.create(&owner, &plain);
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(registry.pluginObjectsAlive(), 1u);
    registry.release(simple);
    EXPECT_EQ(registry.pluginObjectsAlive(), 0u);
}

}  // namespace
