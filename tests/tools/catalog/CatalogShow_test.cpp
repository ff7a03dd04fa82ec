// quillmar-catalog show, run as a program on the sample 2.2 catalogue: the header, the records
// and the judgement in both forms, the signed form, and wrong usage.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <chrono>

#include "manager/COpensslHelper.h"
#include "manager/SignatureCodes.h"
#include "tests/support/TestPki.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using quillmar::testing::ChildProcess;
using quillmar::testing::ProcessResult;
using quillmar::testing::readFile;
using quillmar::testing::TempDir;

namespace {

// Both inputs come from the samples folder that the build passes in. The sample holds the five
// records that the tests below judge, sign and rewrite.
const std::string kSample = QUILLMAR_CATALOG_SAMPLES "/sample-2.2.xml";
const std::string kPlugins = QUILLMAR_CATALOG_SAMPLES "/plugins.json";

ProcessResult runCatalog(std::vector<std::string> args) {
    // Puts the program path and the show subcommand in front, so callers pass only show's own
    // arguments. runCommand further down leaves the subcommand to its caller instead.
    args.insert(args.begin(), {QUILLMAR_CATALOG_PROGRAM, "show"});
    ChildProcess child;
    // EXPECT is used because googletest's ASSERT cannot be used in a function that returns a
    // value. A failed start is reported, and the wait still runs with a thirty-second limit.
    EXPECT_TRUE(child.start(args));
    return child.wait(std::chrono::seconds(30));
}

Json::Value parseJson(const std::string& text) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A parse failure is reported with the reader's errors and the whole text. The root is still
    // returned as it stands, so the field checks that follow fail instead of the test stopping.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors))
        << errors << text;
    return root;
}

// Describes a 64-bit Mac running Safari 6.0.5 with the sample plug-in list. The callers vary only
// the OS version, and that changes which records apply and which are best, as the first two tests
// show.
std::vector<std::string> judgeFor(const std::string& osVersion) {
    return {"--os-name",    "Mac OS X",      "--os-version", osVersion,   "--browser",
            "safari/6.0.5", "--system-type", "64",           "--plugins", kPlugins};
}

}  // namespace

TEST(CatalogShow, TextShowsHeaderRecordsAndJudgement) {
    // The file comes first and the judging flags follow it. Without --json the text form is
    // written.
    std::vector<std::string> args = {kSample};
    for (const std::string& word : judgeFor("10.8.5")) args.push_back(word);
    ProcessResult result = runCatalog(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string& out = result.out;
    // Nothing of the catalogue code's own trace lines leaks into the output.
    EXPECT_EQ(out.find("Judge created"), std::string::npos) << out;
    EXPECT_EQ(out.find("browser's plugins count"), std::string::npos) << out;

    // The text form counts records from 1, while JSON counts from 0. On 10.8.5, record 4 fails its
    // 10.7 OS condition, and record 5 fails its system-type condition because the system is given
    // as 64 and the record asks for code 1. That leaves records 2 and 3 as best.
    for (const char* expected : {
             "records: 5 (the plug-in takes this document)",
             "generationText       2.2",
             "kind                 INFOTYPE_22_MAC",
             "allowDomains         www.example.com, *.cdn.example.com",
             "createDate           2026-12-01 09:30:00",
             "displayName          보안 모듈",
             "description          Secure input & storage",
             "epFiles              policy-a.plist, policy-b.plist",
             "verifyPolicy         confirm",
             "class                CObjectInfoV21Plugin",
             "record 1 QMSecure: applies, installed",
             "record 2 QMSecure: applies, best, installed",
             "record 3 QMKeyboard: applies, best, older",
             "record 4 QMLegacy: does not apply (os version is not fulfill [10.7]), not installed",
             "record 5 QMWide: does not apply (system type is not fulfill [1] 0:any 1:32 2:wow64 "
             "3:64 ), not installed",
             "best records: 2, 3",
         })
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

TEST(CatalogShow, JsonCarriesTheSameFacts) {
    // --json may sit between the file and the judging flags.
    std::vector<std::string> args = {kSample, "--json"};
    // With OS version 10 instead of 10.8.5, the second record's 10.8 condition fails. The best
    // list therefore becomes JSON indexes 0 and 2, where the text test had records 2 and 3.
    for (const std::string& word : judgeFor("10")) args.push_back(word);
    ProcessResult result = runCatalog(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json::Value root = parseJson(result.out);

    EXPECT_TRUE(root["acceptedByPlugin"].asBool());
    EXPECT_EQ(root["loadResult"].asInt(), 1);
    const Json::Value& header = root["header"];
    EXPECT_EQ(header["generationCode"].asInt(), 4);
    EXPECT_EQ(header["rootName"].asString(), "MacPluginInstallInfo");
    EXPECT_EQ(header["allowDomains"].size(), 2u);
    // The sample's header lists two hashes, and only the text of the second is checked.
    ASSERT_EQ(header["hashes"].size(), 2u);
    EXPECT_EQ(header["hashes"][1]["text"].asString(), "89e6c98d92887913cadf06b2adb97f26cde4849b");

    const Json::Value& records = root["records"];
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0]["version"].asString(), "VERSION_21_PLUGIN");
    EXPECT_EQ(records[0]["objectCLSID"].asString(), "application/x-qm-secure");
    EXPECT_EQ(records[0]["ieVersion"].asInt(), -1);
    EXPECT_EQ(records[0]["objectHash"].asString(), "3f786850e387550fdab836ed7e6dc881de23001b");
    EXPECT_TRUE(records[0]["uninstallDisabled"].asBool());
    EXPECT_EQ(records[2]["objectType"].asString(), "option");
    // Index 4 is the fifth record, whose system-type code 1 is the one the text test shows failing
    // against a 64-bit system.
    EXPECT_EQ(records[4]["systemTypeCode"].asInt(), 1);

    // On 10 the 10.8 build does not apply, so the build for any system is the best.
    const Json::Value& judgement = root["judgement"];
    EXPECT_EQ(judgement["system"]["osVersion"].asString(), "10");
    EXPECT_EQ(judgement["records"][1]["reason"].asString(), "os version is not fulfill [10.8]");
    EXPECT_TRUE(judgement["records"][0]["best"].asBool());
    EXPECT_EQ(judgement["records"][0]["installState"].asString(), "installed");
    EXPECT_EQ(judgement["records"][2]["installStateCode"].asInt(), 1);
    ASSERT_EQ(judgement["best"].size(), 2u);
    EXPECT_EQ(judgement["best"][0].asInt(), 0);
    EXPECT_EQ(judgement["best"][1].asInt(), 2);
}

TEST(CatalogShow, WithoutBrowserNoJudgement) {
    // With no --browser there is no system to judge against, and the sample is unsigned. Both keys
    // are absent rather than null, while the records are still listed.
    ProcessResult result = runCatalog({kSample, "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Json::Value root = parseJson(result.out);
    EXPECT_FALSE(root.isMember("judgement"));
    EXPECT_FALSE(root.isMember("signature"));
    EXPECT_EQ(root["records"].size(), 5u);
}

TEST(CatalogShow, SignedFormIsCheckedBeforeShowing) {
    TempDir dir;
    // The signer's certificate is issued by the first root. The stranger root is unrelated, so a
    // chain check against it cannot find the signer's issuer.
    TestPki::Identity root = TestPki::makeRoot("Catalogue Test Root");
    TestPki::Identity signer = TestPki::makeIssued("Catalogue Signer", root);
    TestPki::Identity stranger = TestPki::makeRoot("Stranger Root");
    const std::string rootPem = dir.write("root.pem", TestPki::certPem(root.cert.get()));
    const std::string strangerPem =
        dir.write("stranger.pem", TestPki::certPem(stranger.cert.get()));

    // The signed form is the whole sample wrapped in a DER signature by the signer, then written
    // out as base64 text. The five records in the output show that the tool reads the catalogue
    // inside it.
    const std::string der = TestPki::signDer(readFile(kSample), signer);
    COpensslHelper helper;
    const std::string signedPath = dir.write(
        "signed.txt",
        helper.Base64Encode(reinterpret_cast<const unsigned char*>(der.data()), der.size()));

    // With the right root, the signature code is 0, the content is accepted, and the file field
    // echoes the path given on the command line.
    ProcessResult good = runCatalog({signedPath, "--json", "--root", rootPem});
    ASSERT_EQ(good.exitCode, 0) << good.err;
    Json::Value verified = parseJson(good.out);
    EXPECT_EQ(verified["signature"]["code"].asInt(), 0);
    EXPECT_TRUE(verified["acceptedByPlugin"].asBool());
    EXPECT_EQ(verified["records"].size(), 5u);
    EXPECT_EQ(verified["file"].asString(), signedPath);

    // Shown in full, and refused as the plug-in refuses it: status 1 and one line saying why.
    ProcessResult other = runCatalog({signedPath, "--root", strangerPem});
    // 320 is the same value that the checks table below builds as the chain-failure base plus
    // OpenSSL's issuer-not-found reason. The text output's "signature: code 3" search therefore
    // matches it as a prefix.
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(other.err, "quillmar-catalog: " + signedPath +
                             ": the plug-in refuses its signature (code 320: " +
                             signatureCodeMeaning(320) + ")\n");
    EXPECT_NE(other.out.find("signature: code 3"), std::string::npos) << other.out;
    EXPECT_NE(other.out.find("the plug-in refuses this document"), std::string::npos);
    EXPECT_NE(other.out.find("records: 5"), std::string::npos);  // the content is still shown

    // This file is not the signed form. The tool reports code 100 and exits with status 1, yet
    // still writes JSON to standard output, which the next line parses.
    const std::string garbage = dir.write("garbage.txt", "bm90IGEgbWVzc2FnZQ==\n");
    ProcessResult notDer = runCatalog({garbage, "--json", "--root", rootPem});
    EXPECT_EQ(notDer.exitCode, 1);
    EXPECT_EQ(parseJson(notDer.out)["signature"]["code"].asInt(), 100);

    // The meaning shown is the one the signature codes have for every tool.
    const struct {
        std::string file, root;
        int code;
    } checks[] = {
        {signedPath, rootPem, 0},
        {signedPath, strangerPem,
         COpensslHelper::VERIFY_CHAIN_FAILED + X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {garbage, rootPem, 100}};
    // Each row runs the program again and compares the reported meaning with signatureCodeMeaning
    // for that code. That keeps the tool's wording tied to the shared code table.
    for (const auto& check : checks) {
        const Json::Value signature =
            parseJson(runCatalog({check.file, "--json", "--root", check.root}).out)["signature"];
        EXPECT_EQ(signature["code"].asInt(), check.code);
        EXPECT_EQ(signature["meaning"].asString(), signatureCodeMeaning(check.code));
    }
}

// The catalogue code's trace lines never reach the report: a record the parser refuses (and
// traces) leaves the --json output whole.
TEST(CatalogShow, RefusedRecordLeavesTheJsonWhole) {
    TempDir dir;
    std::string xml = readFile(kSample);
    const std::string hash = "<objectHash>3f786850e387550fdab836ed7e6dc881de23001b</objectHash>";
    // Inserts a non-numeric objectSize right after the first record's object hash. The parser
    // refuses that one record, so four of the five remain and the exit status stays 0.
    xml.insert(xml.find(hash) + hash.size(), "<objectSize>abc</objectSize>");
    ProcessResult result = runCatalog({dir.write("catalogue.xml", xml), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Searching for "[A]" checks that no trace text was mixed into standard output ahead of or
    // inside the JSON.
    EXPECT_EQ(result.out.find("[A]"), std::string::npos) << result.out;
    EXPECT_EQ(parseJson(result.out)["records"].size(), 4u);
}

TEST(CatalogShow, WrongUsageAndUnreadableInput) {
    TempDir dir;
    // A list whose name field is a number, which the tool must refuse as not a plug-in list.
    const std::string badPlugins = dir.write("plugins.json", "[{\"name\": 1, \"mimetypes\": []}]");
    // Status 2 marks wrong usage, including a second FILE, which counts as an unexpected argument.
    // Status 1 marks a named input that cannot be used: missing, a folder, empty, or not a plug-in
    // list.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{}, 2, "FILE is required"},
        {{kSample, kSample}, 2, "unexpected argument: "},
        {{kSample, "--verbose"}, 2, "unexpected argument: --verbose"},
        {{kSample, "--browser"}, 2, "--browser: 1 required NAME/VERSION missing"},
        {{kSample, "--browser", "safari"}, 2, "--browser: takes NAME/VERSION"},
        {{kSample, "--plugins", kPlugins}, 2, "--plugins requires --browser"},
        {{kSample, "--browser", "safari/6", "--system-type", "x86_64"},
         2,
         "--system-type: x86_64 not in {32,64}"},
        {{dir.file("missing.xml")}, 1, "missing.xml: no such file\n"},
        {{dir.path()}, 1, ": is a folder, not a file\n"},
        {{dir.write("empty.xml", "")}, 1, "empty.xml: is empty, not a catalogue\n"},
        {{kSample, "--browser", "safari/6", "--plugins", badPlugins}, 1, "is not a plug-in list"},
        {{kSample, "--browser", "safari/6", "--plugins", dir.file("none.json")},
         1,
         "none.json: no such file\n"},
    };
    // Every case must leave standard output empty, so nothing is printed before a refusal. The
    // message is searched for rather than matched whole, so a path or prefix before it does not
    // matter.
    for (const auto& c : cases) {
        ProcessResult result = runCatalog(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << c.message;
    }
}

namespace {

// Unlike runCatalog, this adds only the program path, so the first argument names the subcommand,
// as the digest test does.
ProcessResult runCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {QUILLMAR_CATALOG_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child;
    EXPECT_TRUE(child.start(argv));
    return child.wait(std::chrono::seconds(30));
}

// The SHA-1 and SHA-256 digests of the three bytes abc. The digest test writes exactly that
// content, and the integrity catalogue reuses them as header and object hashes.
const char kAbcSha1[] = "a9993e364706816aba3e25717850c26c9cd0d89d";
const char kAbcSha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A catalogue of one object with the integrity opt-ins, dated `expireDate`.
std::string integrityCatalogue(const std::string& expireDate) {
    // The header carries three hashes: a 64-digit one, a 40-digit one and the three letters abc.
    // The show test expects these to be named SHA-256, SHA-1 and none. The single object declares
    // a SHA-256 hash and a size of 3.
    return std::string("<?xml version=\"1.0\"?>\n<MacPluginInstallInfo><version>2.2</version>") +
           "<expireDate>" + expireDate + "</expireDate><hashes><hash>" + kAbcSha256 +
           "</hash><hash>" + kAbcSha1 + "</hash><hash>abc</hash></hashes>" +
           "<object><objectMIMEType>application/x-a</objectMIMEType><objectName>A</objectName>" +
           "<objectHash>" + kAbcSha256 + "</objectHash><objectSize>3</objectSize></object>" +
           "</MacPluginInstallInfo>\n";
}

// "show" names each digest's algorithm, the object's size, the expiry and whether it has
// passed, and a passed or unreadable expiry means the plug-in refuses the document.
TEST(CatalogShow, IntegrityFieldsAndTheExpiry) {
    TempDir dir;
    // A bare date expires at the start of the next day in UTC, so 2999-01-01 gives
    // 2999-01-02T00:00:00Z. An offset is folded into UTC, so 09:00 at +09:00 becomes 00:00Z. An
    // unreadable date gives an empty expiresAt and counts as expired.
    const struct {
        const char* expireDate;
        const char* expiresAt;
        bool expired;
    } cases[] = {
        {"2999-01-01", "2999-01-02T00:00:00Z", false},
        {"2001-01-01T09:00:00+09:00", "2001-01-01T00:00:00Z", true},
        {"someday", "", true},
    };
    for (const auto& c : cases) {
        // The same file name is rewritten on each pass, so every run reads only that case's
        // catalogue.
        ProcessResult result =
            runCatalog({dir.write("catalogue.xml", integrityCatalogue(c.expireDate)), "--json"});
        // A passed or unreadable expiry makes the plug-in refuse the document. The tool turns that
        // into status 1 while still writing the JSON.
        EXPECT_EQ(result.exitCode, c.expired ? 1 : 0) << result.err;
        const Json::Value root = parseJson(result.out);
        const Json::Value& header = root["header"];
        EXPECT_EQ(header["expireDate"].asString(), c.expireDate);
        EXPECT_EQ(header["expiresAt"].asString(), c.expiresAt);
        EXPECT_EQ(header["expired"].asBool(), c.expired) << c.expireDate;
        EXPECT_EQ(root["acceptedByPlugin"].asBool(), !c.expired) << c.expireDate;
        ASSERT_EQ(header["hashes"].size(), 3u);
        EXPECT_EQ(header["hashes"][0]["algorithm"].asString(), "SHA-256");
        EXPECT_EQ(header["hashes"][1]["algorithm"].asString(), "SHA-1");
        EXPECT_EQ(header["hashes"][2]["algorithm"].asString(), "none");
        EXPECT_EQ(root["records"][0]["objectHashAlgorithm"].asString(), "SHA-256");
        EXPECT_EQ(root["records"][0]["objectSize"].asInt64(), 3);
    }
    // The text form, without --json and with a date long past, names the refusal on the expiry
    // line.
    ProcessResult text = runCatalog({dir.write("catalogue.xml", integrityCatalogue("2001-01-01"))});
    EXPECT_NE(text.out.find("expiry               passed (the plug-in refuses the document"),
              std::string::npos)
        << text.out;
}

// Each file's block starts with its name, so two modules' digests cannot be swapped unnoticed;
// one unreadable file refuses the whole command before anything is printed.
TEST(CatalogDigest, BothDigestsAndTheSizeOfEachFile) {
    TempDir dir;
    const std::string abc = dir.write("abc.pkg", "abc");
    const std::string empty = dir.write("empty.pkg", "");
    // Each block is the path, then SHA-1, SHA-256 and the size, each indented by two spaces. One
    // blank line parts the blocks, with none after the last. The empty file gives the digests of
    // zero bytes and a size of 0.
    ProcessResult result = runCommand({"digest", abc, empty});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              abc + "\n  SHA-1    " + kAbcSha1 + "\n  SHA-256  " + kAbcSha256 +
                  "\n  size     3\n\n" + empty +
                  "\n  SHA-1    da39a3ee5e6b4b0d3255bfef95601890afd80709"
                  "\n  SHA-256  e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
                  "\n  size     0\n");

    // abc.pkg alone would succeed, so the empty standard output shows that the missing second file
    // stops the whole command.
    ProcessResult missing = runCommand({"digest", abc, dir.file("missing.pkg")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "quillmar-catalog: " + dir.file("missing.pkg") + ": no such file\n");
    // A folder is refused with status 1, like a missing file, while digest with no file at all is
    // wrong usage, status 2.
    EXPECT_EQ(runCommand({"digest", dir.path()}).exitCode, 1) << "a folder is no package";
    EXPECT_EQ(runCommand({"digest"}).exitCode, 2);
}

}  // namespace
