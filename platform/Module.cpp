/*
 * Wraps a dlopen handle owned by one object at a time, where a null handle marks both a failed
 * load and a moved-from object.
 */
#include "platform/Module.h"

#include <dlfcn.h>

#include <utility>

#include "platform/Files.h"

namespace platform {
namespace {

// dlerror forgets its message once read, so this is called once, right after the failure.
std::string LastLoaderError() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "unknown error";
}

}  // namespace

LoadedModule::LoadedModule(const std::string& path) {
    // A path without "/" would be searched for along the library path.
    if (path.find('/') == std::string::npos) {
        error_ = path + ": not a path to a library";
        return;
    }
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) error_ = LastLoaderError();
}

LoadedModule::~LoadedModule() {
    // RTLD_NODELETE keeps the library mapped past this, so addresses from Symbol stay valid.
    if (handle_ != nullptr) ::dlclose(handle_);
}

LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

// Clears any stale dlerror text before the lookup; without a handle it returns early, leaving
// error_ as it was.
void* LoadedModule::Symbol(const char* name) {
    if (handle_ == nullptr) return nullptr;
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) error_ = LastLoaderError();
    return address;
}

std::string ExecutableFolder() {
    const std::string exe = CurrentExecutablePath();
    return exe.empty() ? std::string() : FolderOf(exe);
}

}  // namespace platform
