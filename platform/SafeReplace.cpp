#include "platform/SafeReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes each missing folder of `folder`, private to the user as data folders are.
int MakeFolders(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    const std::string parent = FolderPart(folder);
    if (parent != folder) {
        if (const int e = MakeFolders(parent)) return e;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// A copy of `from` at `to`, synced; for file systems without hard links.
int CopyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int error = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        if ((error = WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n))))) break;
    }
    if (error == 0 && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    if (error != 0) ::unlink(to.c_str());
    return error;
}

// Keeps the current file as `backup`: a second name for it (or a copy), put in place by a
// rename so an older backup is never lost half way.
int KeepBackup(const std::string& path, const std::string& backup) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;  // nothing to keep
    const std::string staging =
        FolderPart(path) + "/." + NamePart(backup) + "." + std::to_string(::getpid());
    ::unlink(staging.c_str());
    if (::link(path.c_str(), staging.c_str()) != 0) {
        if (const int e = CopyFile(path, staging)) return e;
    }
    if (::rename(staging.c_str(), backup.c_str()) != 0) {
        const int e = errno;
        ::unlink(staging.c_str());
        return e;
    }
    return 0;
}

}  // namespace

const char* ReplaceStepName(ReplaceStep step) {
    switch (step) {
        case ReplaceStep::makeFolder:
            return "making the folder";
        case ReplaceStep::createTemp:
            return "creating the new file";
        case ReplaceStep::write:
            return "writing the new file";
        case ReplaceStep::sync:
            return "saving the new file to disk";
        case ReplaceStep::keepBackup:
            return "keeping the previous file";
        case ReplaceStep::rename:
            return "putting the new file in place";
    }
    return "";
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error,
                 const ReplaceHook& hook) {
    const std::string folder = FolderPart(path);
    std::string temp;
    int fd = -1;
    const auto fail = [&](ReplaceStep step, int e) {
        if (fd >= 0) ::close(fd);
        if (!temp.empty()) ::unlink(temp.c_str());
        error = std::string(ReplaceStepName(step)) + ": " + std::strerror(e);
        return false;
    };
    const auto injected = [&](ReplaceStep step) { return hook ? hook(step) : 0; };

    int e = injected(ReplaceStep::makeFolder);
    if (e == 0) e = MakeFolders(folder);
    if (e != 0) return fail(ReplaceStep::makeFolder, e);

    if ((e = injected(ReplaceStep::createTemp)) != 0) return fail(ReplaceStep::createTemp, e);
    std::string pattern = folder + "/." + NamePart(path) + ".XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fail(ReplaceStep::createTemp, errno);
    temp = pattern;
    // The list is read by whoever runs the program, like the one it replaces.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0644 & ~mask);

    e = injected(ReplaceStep::write);
    if (e == 0) e = WriteAll(fd, bytes);
    if (e != 0) return fail(ReplaceStep::write, e);

    e = injected(ReplaceStep::sync);
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (e == 0 && ::close(fd) != 0) e = errno;
    fd = -1;
    if (e != 0) return fail(ReplaceStep::sync, e);

    e = injected(ReplaceStep::keepBackup);
    if (e == 0) e = KeepBackup(path, path + ".bak");
    if (e != 0) return fail(ReplaceStep::keepBackup, e);

    e = injected(ReplaceStep::rename);
    if (e == 0 && ::rename(temp.c_str(), path.c_str()) != 0) e = errno;
    if (e != 0) return fail(ReplaceStep::rename, e);
    temp.clear();

    // The rename itself reaches the disk with the folder; the new list is in place either way.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace platform
