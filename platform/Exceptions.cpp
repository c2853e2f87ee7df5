#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string SystemErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return "指定されたファイルが見つかりません。";
        case ENOTDIR:
            return "指定されたパスが見つかりません。";
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ELOOP:
            return "アクセスが拒否されました。";
        case EAGAIN:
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
        default:
            return std::strerror(errorNumber);
    }
}

void ThrowOpenError(std::string_view path, int errorNumber) {
    std::string message = "ファイル ";
    message.append(path)
        .append(" は開けません。 ")
        .append(SystemErrorText(errorNumber))
        .append(" ");
    throw EFOpenError(std::move(message));
}

void ThrowCreateError(std::string_view path, int errorNumber) {
    // A missing folder is reported as a missing path, as the desktop does.
    const std::string reason =
        errorNumber == ENOENT ? "指定されたパスが見つかりません。" : SystemErrorText(errorNumber);
    std::string message = "ファイル \"";
    message.append(path).append("\" を作成できません。").append(reason);
    throw EFCreateError(std::move(message));
}

}  // namespace platform
