#include "platform/Places.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Exceptions.h"
#include "platform/Files.h"

namespace platform {
namespace {

constexpr const char* kAreaListName = "utf_ken_all.csv";

std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    std::string path = value;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeFolder() {
    if (std::string home = AbsoluteVariable("HOME"); !home.empty()) return home;
    // Started without a HOME (some services do): the password database still knows it.
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry && entry->pw_dir && entry->pw_dir[0] == '/') {
        return entry->pw_dir;
    }
    return {};
}

std::string UnderHome(const char* variable, const char* fallback) {
    if (std::string value = AbsoluteVariable(variable); !value.empty()) return value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + fallback;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// mkdir -p with private modes for what it makes, as the desktop asks for its base folders.
int MakeFolders(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
    if (errno != ENOENT) return errno;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return ENOENT;
    if (const int error = MakeFolders(path.substr(0, slash)); error != 0) return error;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

// EPERM for what another user owns, EACCES for what has any of the `shared` mode bits, else 0.
int OwnerError(const struct stat& st, mode_t shared) {
    if (st.st_uid != ::geteuid()) return EPERM;
    if ((st.st_mode & shared) != 0) return EACCES;
    return 0;
}

// The working files go only into a real folder of this user's that nobody else may enter.
int PrivateFolderError(const std::string& path) {
    if (const int error = MakeFolders(path); error != 0) return error;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return OwnerError(st, S_IRWXG | S_IRWXO);
}

// 0 for a missing folder or a real one of this user's that nobody else may write to.
int OwnFolderError(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return OwnerError(st, S_IWGRP | S_IWOTH);
}

// 0 for a missing file or a regular one of this user's that nobody else may write to.
int OwnFileError(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    return OwnerError(st, S_IWGRP | S_IWOTH);
}

std::string RealPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : path;
}

}  // namespace

std::string UserDataHome() {
    return UnderHome("XDG_DATA_HOME", "/.local/share");
}

std::string UserCacheHome() {
    return UnderHome("XDG_CACHE_HOME", "/.cache");
}

bool SameFolder(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

ProgramPlaces ResolvePlaces(const std::string& programFolder, bool portableOnly) {
    ProgramPlaces places;
    const std::string installedList = programFolder + "/data/JIGYOSYO.CSV";
    // The effective user decides, as it is the one that would write there.
    places.installed =
        !portableOnly && ::faccessat(AT_FDCWD, programFolder.c_str(), W_OK, AT_EACCESS) != 0;
    if (!places.installed) {
        const std::string data = RealPath(programFolder + "/data");
        places.sourceList = installedList;
        places.ownList = installedList;
        places.workFolder = data + "/prefectures";
        places.lockFolder = data;
        return places;
    }

    const std::string dataHome = UserDataHome();
    const std::string cacheHome = UserCacheHome();
    places.ownList = dataHome.empty() ? std::string() : dataHome + "/sorvinda/JIGYOSYO.CSV";
    // A list planted in a folder others may write to is nobody's own list.
    if (!places.ownList.empty()) places.ownListFolderError = OwnFolderError(dataHome + "/sorvinda");
    // A list of another user's, or one others may change, is no list of the user's own either.
    if (!places.ownList.empty() && places.ownListFolderError == 0) {
        for (const char* name : {"JIGYOSYO.CSV", kAreaListName}) {
            const std::string file = dataHome + "/sorvinda/" + name;
            if (const int error = OwnFileError(file); error != 0) {
                places.badOwnFile = file;
                places.ownFileError = error;
                break;
            }
        }
    }
    places.sourceList = !places.ownList.empty() && places.ownListFolderError == 0 &&
                                places.ownFileError == 0 && IsRegularFile(places.ownList)
                            ? places.ownList
                            : installedList;
    if (cacheHome.empty()) {
        places.lockFolderError = ENOENT;
        return places;
    }
    places.lockFolder = cacheHome + "/sorvinda";
    places.workFolder = places.lockFolder + "/prefectures";
    places.lockFolderError = PrivateFolderError(places.lockFolder);
    return places;
}

std::string OwnFolderProblem(int error) {
    switch (error) {
        case EPERM:
            return "it belongs to another user";
        case EACCES:
            return "others may write to it";
        case ENOTDIR:
            return "it is not a folder of its own (a link or a file)";
        default:
            return std::strerror(error);
    }
}

std::string OwnFolderOf(const ProgramPlaces& places) {
    // Nothing is read from a folder others may have planted it in, or planted a list in.
    if (places.ownList.empty() || places.ownListFolderError != 0 || places.ownFileError != 0) {
        return {};
    }
    return FolderOf(places.ownList);
}

std::string AreaListOf(const ProgramPlaces& places) {
    const std::string folder = OwnFolderOf(places);
    return folder.empty() ? folder : folder + "/" + kAreaListName;
}

namespace {

// Why one of the user's own files is not used, in both languages.
struct FileProblem {
    int error;
    const char* ja;
    const char* en;
};

constexpr FileProblem kFileProblems[] = {
    {ELOOP, "シンボリックリンクなので使用できません。", "it is a symbolic link"},
    {EPERM, "ほかのユーザーのものなので使用できません。", "it belongs to another user"},
    {EACCES, "ほかのユーザーも書き込めるため使用できません。", "others may write to it"},
    {EINVAL, "通常のファイルではないため使用できません。", "it is not a regular file"},
};

const FileProblem* FileProblemOf(int error) {
    for (const FileProblem& problem : kFileProblems) {
        if (problem.error == error) return &problem;
    }
    return nullptr;
}

}  // namespace

std::string OwnFileProblemJa(const std::string& file, int error) {
    if (const FileProblem* problem = FileProblemOf(error)) {
        return "ファイル \"" + file + "\" は" + problem->ja;
    }
    return "ファイル \"" + file + "\" を使用できません。" + SystemErrorText(error);
}

std::string OwnFileProblemEn(const std::string& file, int error) {
    const FileProblem* problem = FileProblemOf(error);
    return "cannot use the file '" + file +
           "': " + (problem ? problem->en : SystemErrorText(error));
}

}  // namespace platform
