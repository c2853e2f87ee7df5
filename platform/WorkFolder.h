#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/Files.h"

namespace platform {

// The folder a run keeps its own files in. It is made by the run, or taken over only when it is
// a real directory (not a link) of this user that no one else may write to. Every file is then
// reached through the folder's open descriptor, so no part of its path can be swapped
// afterwards. Closing removes only the files this run wrote, then the folder when it is empty
// and either this run made it or it held nothing but files this run wrote again.
class WorkFolder {
  public:
    WorkFolder() = default;
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Makes or takes over the folder. Returns 0, or the error number that every later Write
    // and Read then reports, so a folder that cannot be used shows up at the first file.
    int Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // The full path of a file in the folder, for messages.
    std::string PathOf(std::string_view name) const;

    // Writes a file of this run. A regular file of that name left by an earlier run is
    // replaced (its other links keep their bytes); anything else of that name is left alone
    // and fails. Throws EFCreateError (naming the file's full path) or EWriteError.
    void Write(const std::string& name, std::string_view bytes, WriteMode mode);
    // Reads a file this run wrote; any other name is missing. Throws EFOpenError.
    std::string Read(const std::string& name) const;
    // Read with the same checks and failures, taking the file's stamp on a fresh open; reads
    // nothing and returns false when `known` is given and equals it.
    bool ReadUnlessSame(const std::string& name, const FileStamp* known, FileStamp& stamp,
                        std::string& bytes) const;

    bool ReadUnlessSame(const std::string& name, const FileStamp* known, FileStamp& stamp,
                        ByteBuffer& bytes) const;

    // Removes what this run wrote (see above) and forgets the folder. Nothing is reported.
    void Close();

  private:
    template <typename Buffer>
    bool ReadInto(const std::string& name, const FileStamp* known, FileStamp& stamp,
                  Buffer& bytes) const;

    std::string path_;
    std::string base_;  // the folder's own name, in its parent
    int parent_ = -1;
    int fd_ = -1;
    int failure_ = ENOENT;  // why the folder is not open
    bool created_ = false;
    std::vector<std::string> foundAtStart_;
    std::unordered_set<std::string> written_;
};

}  // namespace platform
