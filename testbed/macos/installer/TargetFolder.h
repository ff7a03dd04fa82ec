#pragma once
// Writes package members beneath the install target without ever following a symbolic link:
// every folder on the way is opened with O_NOFOLLOW from the one before it, so neither a link
// in the package nor one left on disk by an earlier package can lead a write elsewhere.
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/UniqueFd.h"
#include "testbed/macos/installer/PackageMember.h"

namespace installer {

// A member's path split into its components: false for an absolute path, an empty one, or
// one with "..". "." and empty components are dropped, so "./a//b/" gives a and b.
bool splitMemberPath(const std::string& path, std::vector<std::string>* components);

class TargetFolder {
public:
    explicit TargetFolder(const std::string& root);

    bool isOpen() const { return m_root.get() >= 0; }

    // Why the member at `path` cannot be placed as the target stands now, or "". Nothing is
    // written; folders still missing are taken as ones the package will make.
    std::string problemWith(const PackageMember& member,
                            const std::vector<std::string>& path) const;
    // What placing members changed, so that a package that fails while being written can be
    // taken back whole: what was made where nothing was, and what was moved aside to make room.
    struct Change {
        enum What { Made, MadeFolder, Replaced };
        What what;
        std::vector<std::string> path;
        std::string aside;  // Replaced: the name the old entry was moved to, in the same folder
    };

    // Writes the member (a File's data through writeData, given the open file), adding what it
    // changed to `changes`; "" or why it was not written.
    std::string place(const PackageMember& member, const std::vector<std::string>& path,
                      const std::function<bool(int)>& writeData,
                      std::vector<Change>* changes) const;
    // Takes the changes back, last first: what was made is removed, what was moved aside is put
    // back.
    void undo(const std::vector<Change>& changes) const;
    // Keeps the changes: removes what was moved aside.
    void commit(const std::vector<Change>& changes) const;

private:
    enum class Walk { Reached, Missing, ThroughLink, NotAFolder, Failed };

    // Opens the folder made of the first `count` components, making missing ones (and noting
    // them in `made`) when `made` is given.
    Walk walk(const std::vector<std::string>& path, size_t count, posix::UniqueFd* folder,
              std::vector<Change>* made = nullptr) const;
    // A symbolic link's text, read from the link's folder, must not pass through a link on
    // disk (nor name one: that is how loops are made).
    std::string linkTargetProblem(int linkFolder, const std::vector<std::string>& target) const;

    posix::UniqueFd m_root;
};

}  // namespace installer
