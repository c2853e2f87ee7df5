#include "platform/Exceptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::string SystemErrorText(int errorNumber) {
    // Each cause in the words the desktop uses for that same cause.
    switch (errorNumber) {
        case ENOENT:
            return "指定されたファイルが見つかりません。";
        case ENOTDIR:
            return "指定されたパスが見つかりません。";
        case EACCES:
        case EPERM:
        case EISDIR:
            return "アクセスが拒否されました。";
        case EROFS:
            return "メディアは書き込み禁止になっています。";
        case ELOOP:
            return "ファイル名を解決できません。";
        case EEXIST:
            return "既に存在するファイルを作成することはできません。";
        case EAGAIN:
        case EBUSY:
        case ETXTBSY:
            return "プロセスはファイルにアクセスできません。別のプロセスが使用中です。";
        case ENAMETOOLONG:
            return "ファイル名または拡張子が長すぎます。";
        case EINVAL:
        case EILSEQ:
            return "ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています。";
        case ENOSPC:
            return "ディスクに十分な空き領域がありません。";
        case EMFILE:
        case ENFILE:
            return "開いているファイルが多すぎます。";
        case ENOMEM:
            return "このコマンドを実行するのに十分な記憶域がありません。";
        case EIO:
            return "デバイス I/O エラーのため、要求を実行できませんでした。";
        default:
            return std::strerror(errorNumber);
    }
}

namespace {

// A file could not be made because its folder is missing. When the nearest folder that does
// exist refuses new entries, that refusal is the cause: the missing folder could not be made.
// 0 when the folder is simply missing.
int WhyFolderIsMissing(std::string_view filePath) {
    std::string_view folder = filePath;
    for (;;) {
        const auto slash = folder.rfind('/');
        folder = slash == std::string_view::npos ? std::string_view(".")
                                                 : folder.substr(0, slash == 0 ? 1 : slash);
        const std::string name(folder);
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            if (::faccessat(AT_FDCWD, name.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return 0;
            return errno;
        }
        if (errno != ENOENT || folder == "." || folder == "/") return 0;
    }
}

}  // namespace

void ThrowOpenError(std::string_view path, int errorNumber) {
    std::string message = "ファイル ";
    message.append(path)
        .append(" は開けません。 ")
        .append(SystemErrorText(errorNumber))
        .append(" ");
    throw EFOpenError(std::move(message));
}

void ThrowCreateError(std::string_view path, int errorNumber) {
    // A folder that is truly missing is reported as a missing path, as the desktop does.
    std::string reason;
    if (errorNumber == ENOENT) {
        const int cause = WhyFolderIsMissing(path);
        reason = cause == 0 ? "指定されたパスが見つかりません。" : SystemErrorText(cause);
    } else {
        reason = SystemErrorText(errorNumber);
    }
    std::string message = "ファイル \"";
    message.append(path).append("\" を作成できません。").append(reason);
    throw EFCreateError(std::move(message));
}

}  // namespace platform
