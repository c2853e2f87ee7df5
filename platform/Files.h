#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Memory.h"

// Paths are native byte strings ("/" separated, UTF-8 on a usual desktop).
namespace platform {

// Reads the whole file while denying writers a say in it (shared lock); throws EFOpenError.
std::string ReadWholeFile(const std::string& path);
// The same for a file already opened for reading; takes the descriptor over. `path` names the
// file in messages.
std::string ReadWholeOpenFile(int fd, const std::string& path);

// Tells one state of a file from another: the same file, at the same size, not modified since.
struct FileStamp {
    unsigned long long device = 0, inode = 0;
    long long size = -1;
    long long modifiedSeconds = 0, modifiedNanoseconds = 0;
    long long changedSeconds = 0, changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
// ReadWholeOpenFile with the same checks and failures, that also takes the file's stamp and
// reads nothing when `known` is given and equals it: then the result is false.
bool ReadWholeOpenFileUnlessSame(int fd, const std::string& path, const FileStamp* known,
                                 FileStamp& stamp, std::string& bytes);
bool ReadWholeOpenFileUnlessSame(int fd, const std::string& path, const FileStamp* known,
                                 FileStamp& stamp, ByteBuffer& bytes);
// A file named by its folder and its name: the path is put together only when a message needs it.
struct FileInFolder {
    std::string_view folder;
    std::string_view name;
    std::string Path() const;
};
bool ReadWholeOpenFileUnlessSame(int fd, const FileInFolder& file, const FileStamp* known,
                                 FileStamp& stamp, ByteBuffer& bytes);
// ReadWholeFile into a buffer that is not zero-filled first.
ByteBuffer ReadWholeFileBytes(const std::string& path);
// At most `limit` bytes from the start of a regular file (links followed). nullopt for anything
// else, a FIFO or a device included, and for a file that cannot be opened; never waits.
std::optional<std::string> ReadFileHead(const std::string& path, std::size_t limit);
// Hands a regular file's bytes (links followed) to `piece`, a buffer at a time; false, having
// read nothing, for anything else and for a file that cannot be opened, and false after a read
// error. Never waits on a FIFO or a device.
bool ReadFileInPieces(const std::string& path,
                      const std::function<void(std::string_view bytes)>& piece);

enum class WriteMode { truncate, append };
// Creates or truncates (or appends to) a regular file and writes bytes. Never follows a
// symbolic link at the final component. Throws EFCreateError when the file cannot be
// created and EWriteError when the bytes cannot be written.
void WriteWholeFile(const std::string& path, std::string_view bytes,
                    WriteMode mode = WriteMode::truncate);

// mkdir with the usual mode; false when it failed (also when something already exists there).
bool CreateDirectory(const std::string& path);
// True only for a real directory, never for a symbolic link to one.
bool PathIsDirectory(const std::string& path);
// Deletes a file or folder with everything in it, never following symbolic links.
// Returns 0 on success and a non-zero error number otherwise, like the shell operation.
int RemoveTree(const std::string& path);

// Everything before the last "/"; "/" itself for a file in the root.
std::string FolderOf(std::string_view path);
// The running executable's full path.
std::string CurrentExecutablePath();
bool SetCurrentDirectory(const std::string& path);

}  // namespace platform
