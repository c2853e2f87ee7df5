#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace platform {

// The exception family the program catches and shows. Messages are UTF-8.
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

#define SORVINDA_EXCEPTION_CLASS(Name, Base)                              \
    class Name : public Base {                                            \
      public:                                                             \
        using Base::Base;                                                 \
        const char* ClassName() const noexcept override { return #Name; } \
    };

SORVINDA_EXCEPTION_CLASS(EStreamError, Exception)
SORVINDA_EXCEPTION_CLASS(EFOpenError, EStreamError)
SORVINDA_EXCEPTION_CLASS(EFCreateError, EStreamError)
SORVINDA_EXCEPTION_CLASS(EWriteError, EStreamError)
SORVINDA_EXCEPTION_CLASS(EStringListError, Exception)
SORVINDA_EXCEPTION_CLASS(EConvertError, Exception)

#undef SORVINDA_EXCEPTION_CLASS

// The system's text for an error number, worded as the desktop shows it to users.
std::string SystemErrorText(int errorNumber);

// "ファイル <path> は開けません。 <system text> "
[[noreturn]] void ThrowOpenError(std::string_view path, int errorNumber);
// "ファイル "<path>" を作成できません。<system text>"
[[noreturn]] void ThrowCreateError(std::string_view path, int errorNumber);

}  // namespace platform
