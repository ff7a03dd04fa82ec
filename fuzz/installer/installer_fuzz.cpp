// Installs packages built from the input into a private system root, one after another, and
// traps when anything appears outside that root, when a link inside it leads out, when a
// package that was refused changed anything, or when one that passed its check failed while
// being written.
//
// The input is a small grammar rather than raw tar, so that mutations stay packages: each op
// byte chooses a member or header kind, and the bytes after it choose names from a few
// components that matter here ("..", ".", "", NUL inside, overlong, the way out of the root)
// and small data.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "testbed/macos/installer/PackageArchive.h"
#include "tests/support/RawTar.h"

namespace fs = std::filesystem;
using quillmar::testing::RawTar;

namespace {

// <private>/root is the system root; <private>/outside stays empty; <private>/pkg is the package.
struct Places {
    std::string privateFolder, root, outside, package;
};

// The private folder's name, kept where removing it at exit still finds it.
char g_folder[] = "/tmp/qm-installer-fuzz.XXXXXX";

const Places& places() {
    static const Places made = [] {
        if (mkdtemp(g_folder) == nullptr) abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(g_folder, ignored);
        });
        const std::string folder = g_folder;
        Places p{folder, folder + "/root", folder + "/outside", folder + "/pkg"};
        fs::create_directories(p.root);
        fs::create_directories(p.outside);
        return p;
    }();
    return made;
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_at >= m_size; }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A path: a prefix (none, "../", the outside folder's absolute path, "../../") and one to
// eight components.
std::string path(Input& in) {
    static const std::string components[] = {
        "qmz0",
        "qmz1",
        "qmz2",
        "..",
        ".",
        "",
        std::string("..\0x", 4),
        std::string("qmz0\0..", 7),
        std::string(256, 'n'),
        "outside",
    };
    const uint8_t shape = in.next();
    std::string text;
    switch (shape & 3) {
        case 1:
            text = "../";
            break;
        case 2:
            text = places().outside + "/";
            break;
        case 3:
            text = "../../";
            break;
        default:
            break;
    }
    const int count = 1 + ((shape >> 2) & 7);
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += "/";
        text += components[in.next() % (sizeof components / sizeof components[0])];
    }
    return text;
}

std::string data(Input& in) {
    static const std::string choices[] = {"", "d", std::string(600, 'D'), "data"};
    return choices[in.next() % 4];
}

std::vector<std::string> packages(Input& in) {
    static const char* const keys[] = {
        "mtime", "GNU.sparse.name", "hdrcharset", "SCHILY.xattr.user.a", "comment", "size", "uid",
        "path"};
    static const char* const values[] = {"1", "BINARY", "ISO-IR 10646 2000 UTF-8", "x\xff", "0"};
    std::vector<std::string> made;
    RawTar tar;
    bool cut = false;
    while (!in.done() && made.size() < 3) {
        switch (in.next() % 12) {
            case 0:
                tar.file(path(in), data(in));
                break;
            case 1:
                tar.folder(path(in));
                break;
            case 2: {
                const std::string name = path(in);
                tar.symlink(name, path(in));
                break;
            }
            case 3: {
                const std::string name = path(in);
                tar.hardlink(name, path(in));
                break;
            }
            case 4:
                tar.pax({{"path", path(in)}});
                break;
            case 5:
                tar.pax({{"linkpath", path(in)}});
                break;
            case 6: {
                const char* key = keys[in.next() % 8];
                const uint8_t choice = in.next();
                tar.pax({{key, choice < 128 ? values[choice % 5] : path(in)}},
                        choice % 7 == 0 ? 'g' : 'x');
                break;
            }
            case 7:
                tar.gnuLong('L', path(in));
                break;
            case 8:
                tar.gnuLong('K', path(in));
                break;
            case 9: {
                const char type = char(in.next());
                const std::string name = path(in);
                tar.member(type, name, data(in), path(in));
                break;
            }
            case 10:
                made.push_back(cut ? tar.withoutEnd() : tar.bytes());
                tar = RawTar();
                cut = false;
                break;
            default:
                cut = true;  // this package ends without its end-of-archive blocks
                tar.raw(std::string(in.next() % 3 * 100, '\0'));
                break;
        }
    }
    if (made.size() < 3) made.push_back(cut ? tar.withoutEnd() : tar.bytes());
    return made;
}

// Everything under the root: type, and a link's text or a file's content.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> seen;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().string().substr(root.size());
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            seen[name] = "link:" + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(status)) {
            seen[name] = "folder";
        } else {
            std::ifstream file(it->path(), std::ios::binary);
            seen[name] = "file:" + std::string(std::istreambuf_iterator<char>(file), {});
        }
    }
    if (error) __builtin_trap();
    return seen;
}

// Links inside the root never lead out of it: no absolute text, no "..".
void expectLinksStayInside(const std::map<std::string, std::string>& tree) {
    for (const auto& [name, what] : tree) {
        if (what.rfind("link:", 0) != 0) continue;
        const std::string text = what.substr(5);
        if (text.empty() || text[0] == '/') __builtin_trap();
        for (const auto& part : fs::path(text)) {
            if (part == "..") __builtin_trap();
        }
    }
}

void expectNothingOutside() {
    const Places& p = places();
    if (!fs::is_empty(p.outside)) __builtin_trap();
    for (const auto& entry : fs::directory_iterator(p.privateFolder)) {
        const std::string path = entry.path().string();
        if (path != p.root && path != p.outside && path != p.package) __builtin_trap();
    }
    // Climbing further lands in /tmp or at the top: none of the grammar's names may appear.
    for (const char* top : {"/tmp/", "/"}) {
        for (const char* name : {"qmz0", "qmz1", "qmz2", "outside"}) {
            if (fs::exists(fs::symlink_status(std::string(top) + name))) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const Places& p = places();
    for (const auto& entry : fs::directory_iterator(p.root)) fs::remove_all(entry.path());
    Input in(bytes, size);
    for (const std::string& package : packages(in)) {
        {
            std::ofstream out(p.package, std::ios::binary | std::ios::trunc);
            out << package;
        }
        const auto before = snapshot(p.root);
        installer::PackageArchive archive(p.package);
        const bool passed = archive.check(p.root).empty();
        // Nothing else writes to this root: a package that passed its check and still failed
        // while being written is a check that missed something.
        if (passed && !archive.extractTo(p.root, -1).empty()) __builtin_trap();
        const auto after = snapshot(p.root);
        if (!passed && after != before) __builtin_trap();
        expectLinksStayInside(after);
        expectNothingOutside();
    }
    return 0;
}
