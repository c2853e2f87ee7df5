#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The steps of replacing a file, in their order.
enum class ReplaceStep {
    makeFolder,  // the file's folder, when it is missing
    createTemp,  // a new file beside the target
    write,
    sync,        // the new bytes on disk before anything is renamed
    linkBackup,  // a second name for the current file, to become its backup
    copyBackup,  // when no second name can be made: a copy of its bytes, never through a link
    rename,      // the new file over the target
    keepBackup,  // the previous file as <name>.bak, replacing an older one
};

const char* ReplaceStepName(ReplaceStep step);

// Called before each step; a non-zero error number makes that step fail as if the system had
// given it. Only tests set one.
using ReplaceHook = std::function<int(ReplaceStep)>;

// What became of the previous file.
struct ReplaceReport {
    bool backupMade = false;
    // Why there is no new backup although there was a previous file (UTF-8); empty otherwise.
    std::string noBackup;
};

// Replaces `path` by `bytes` so that a failure at any step leaves the file byte for byte as it
// was: the bytes go to a temporary file in the same folder, which is synced and renamed over the
// target. The new file has the mode of the file it replaces, or 0600. Once it is in place the
// previous file becomes <name>.bak (only the last one): a second name for it, else a copy made
// without following a link; a previous file that is no regular file gets no backup. Missing
// folders on the way are made. Temporaries carry a lock while this call lives; those an earlier
// run left (killed, say) are removed first. Returns false with `error` (UTF-8) when it did not
// replace the file.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error,
                 const ReplaceHook& hook = {}, ReplaceReport* report = nullptr);

// Puts `bytes` at `path` whole or not at all, with no backup: a fresh temporary beside it (mode
// 0600, never through a link) renamed over whatever is there, a link itself and not what it
// leads to. For files that can be made again from others. False with `error` (UTF-8).
bool PutFile(const std::string& path, std::string_view bytes, std::string& error);

// Makes each missing folder of `folder`, private to the user (0700); 0 or an errno value.
int MakePrivateFolders(const std::string& folder);

// True when something, of any kind, is at `path` (a link is not followed).
bool PathExists(const std::string& path);

// Removes the temporaries of replacements of `path` whose run has ended (their lock is free).
void RemoveReplaceLeftovers(const std::string& path);

// True while a replacement of `path` is under way in another process: one of its temporaries
// is still locked.
bool ReplacementUnderWay(const std::string& path);

// What is at the place a result is about to be written, a link followed.
enum class OutputPlace {
    none,     // nothing: a new file is made
    file,     // a regular file: replaced whole
    stream,   // a character device or a FIFO: written to as it is, never replaced
    refused,  // a folder, a socket, a block device, or what cannot be looked at
};
// What is at `path`; `why` (UTF-8) says what it is when refused.
OutputPlace InspectOutput(const std::string& path, std::string* why = nullptr);

// A result written piece by piece that takes the name `path` only once whole. A regular file
// (or none) is written to a fresh temporary beside it, created exclusively, never through a
// link, and locked while it lives; those of dead runs are removed first. A character device or
// a FIFO is written to as it is. Dropped before Commit, the temporary goes and the previous file
// stays as it was.
class OutputFile {
  public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // `widest`: the permission bits the result may have at most. A replaced file keeps its mode
    // within them; a new one gets them less the umask. 0 or an errno value (EISDIR, ENOTSUP
    // for what InspectOutput refuses).
    int Open(const std::string& path, mode_t widest);
    // Buffered; false once a write has failed.
    bool Write(std::string_view bytes);
    // Writes what is buffered and, for a file, puts it in place; 0 or an errno value.
    int Commit();
    // The temporary (empty for a stream or once committed), for tests and messages.
    const std::string& TemporaryPath() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
