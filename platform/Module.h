#pragma once

#include <string>

namespace platform {

// A shared library loaded at run time, for code whose libraries cost start-up time to every
// process that links them. Once loaded it stays mapped until the process ends: the libraries
// it brings keep state in their globals (caches, handlers) that must outlive any one use.
class LoadedModule {
  public:
    // Loads the library at `path` (never looked up elsewhere) with every symbol bound now.
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(LoadedModule&& other) noexcept;
    LoadedModule& operator=(LoadedModule&& other) noexcept;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    // Why loading or the last lookup failed, as the system tells it.
    const std::string& Error() const { return error_; }
    // The address of an exported C symbol; nullptr (and Error() set) when it is missing.
    void* Symbol(const char* name);

  private:
    void* handle_ = nullptr;
    std::string error_;
};

// The folder of the running executable itself, links resolved: where the libraries it loads
// are installed beside it, whatever folder or link it was started from.
std::string ExecutableFolder();

}  // namespace platform
