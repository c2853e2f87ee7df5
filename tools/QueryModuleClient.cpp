/*
 * Loads the library beside the executable, looks up its functions and calls them for name queries,
 * searches and list commands. The constructor leaves a reason in error_ when anything is lacking,
 * and each public call tests it before using a function pointer. The first query makes the index,
 * which later ones share until the destructor frees it. Answers are copied into strings of this
 * side and their bytes given back to the library.
 */
#include "tools/QueryModuleClient.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kFailed = 2;

// Empty when the executable's folder cannot be told; the constructor turns that into a message of
// its own.
std::string ModulePath() {
    const std::string folder = platform::ExecutableFolder();
    return folder.empty() ? std::string() : folder + "/" SORVINDA_QUERY_MODULE_FILE;
}

// The loader's reason without the path it starts with, which the message names already.
std::string Reason(const std::string& path, const std::string& loaderError) {
    // '/opt/a/x.so: cannot open shared object file' becomes 'cannot open shared object file' for
    // the path '/opt/a/x.so'. Text without that start is kept whole.
    const std::string prefix = path + ": ";
    return loaderError.starts_with(prefix) ? loaderError.substr(prefix.size()) : loaderError;
}

std::string TakeBytes(SorvindaBytesFreeFn freeBytes, SorvindaBytes& bytes) {
    // Copies by size, so NUL bytes inside the text survive. The bytes are released by the
    // library's own function, as the two sides have separate runtimes.
    std::string text = bytes.data != nullptr ? std::string(bytes.data, bytes.size) : "";
    freeBytes(&bytes);
    return text;
}

}  // namespace

QueryModuleClient::QueryModuleClient() : QueryModuleClient(ModulePath()) {}

QueryModuleClient::QueryModuleClient(const std::string& path) : module_(path) {
    const std::string needs = "name, import and update need " + path + ", which ";
    if (path.empty()) {
        error_ = "name, import and update need " SORVINDA_QUERY_MODULE_FILE
                 " beside the program, whose folder cannot be told (/proc/self/exe)";
        return;
    }
    if (!module_.Loaded()) {
        error_ = needs + "cannot be loaded: " + Reason(path, module_.Error());
        return;
    }
    // A missing function does not stop the lookups; Find notes the first one in error_. The
    // version is called further down, when all are known to be there.
    const auto version = Find<SorvindaInterfaceFn>("sorvinda_query_module_interface");
    query_ = Find<SorvindaNameQueryFn>("sorvinda_place_name_query");
    freeBytes_ = Find<SorvindaBytesFreeFn>("sorvinda_bytes_free");
    listCommand_ = Find<SorvindaListCommandFn>("sorvinda_list_command");
    makePlaces_ = Find<SorvindaPlaceIndexMakeFn>("sorvinda_place_index_make");
    freePlaces_ = Find<SorvindaPlaceIndexFreeFn>("sorvinda_place_index_free");
    queryPlaces_ = Find<SorvindaPlaceQueryFn>("sorvinda_place_query");
    // error_ holds a bare function name here and becomes a sentence. This test must come before
    // the version call, whose pointer may be null.
    if (!error_.empty()) {
        error_ = needs + "lacks " + error_;
    } else if (version() != SORVINDA_QUERY_MODULE_INTERFACE) {
        error_ = needs + "belongs to another version of the program";
    }
}

QueryModuleClient::~QueryModuleClient() {
    // An index exists just when error_ was empty, so freePlaces_ is set. The destructor's body
    // runs before module_ is destroyed, so the library is still loaded.
    if (places_ != nullptr) freePlaces_(places_);
}

template <class Fn>
Fn QueryModuleClient::Find(const char* name) {
    void* address = module_.Symbol(name);
    if (address == nullptr && error_.empty()) error_ = name;
    // Nothing checks that Fn fits the function found; the types agree through the shared header
    // and the interface number.
    return reinterpret_cast<Fn>(address);
}

bool QueryModuleClient::MakePlaces(std::string_view sourceText, const std::string& areaPath,
                                   std::string& why) {
    // Once an index exists the arguments are ignored: a later call with another text or area list
    // is answered from the first ones.
    if (places_ != nullptr) return true;
    SorvindaBytes error{};
    // The error text has two meanings: with an index it says why the areas are missing and is kept
    // for Search, without one it goes to the caller. A failure is not remembered, so the next
    // query tries again.
    places_ = makePlaces_(sourceText.data(), sourceText.size(), areaPath.c_str(), &error);
    (places_ != nullptr ? unreadableAreas_ : why) = TakeBytes(freeBytes_, error);
    return places_ != nullptr;
}

QueryModuleClient::NameAnswer QueryModuleClient::Name(std::string_view sourceText,
                                                      const std::string& areaPath,
                                                      std::string_view utf8Query) {
    if (!error_.empty()) return {NameAnswer::failed, error_};
    std::string why;
    if (!MakePlaces(sourceText, areaPath, why)) {
        return {NameAnswer::failed, "no index of names: " + why};
    }
    // unreadableAreas_ is not looked at here, because names are found in the offices alone.
    SorvindaBytes bytes{};
    const int status = query_(places_, utf8Query.data(), utf8Query.size(), &bytes);
    std::string text = TakeBytes(freeBytes_, bytes);
    // A status other than answered or bad counts as failed.
    return {status == SORVINDA_QUERY_ANSWERED ? NameAnswer::found
            : status == SORVINDA_QUERY_BAD    ? NameAnswer::badQuery
                                              : NameAnswer::failed,
            std::move(text)};
}

QueryModuleClient::NameAnswer QueryModuleClient::Search(std::string_view sourceText,
                                                        const std::string& areaPath,
                                                        std::string_view utf8Query) {
    if (!error_.empty()) return {NameAnswer::failed, error_};
    std::string why;
    if (!MakePlaces(sourceText, areaPath, why)) {
        return {NameAnswer::failed, "no index of places: " + why};
    }
    // An index without the unreadable areas would give incomplete results, so the search fails
    // while name queries go on working.
    if (!unreadableAreas_.empty()) {
        return {NameAnswer::failed, "no index of places: " + unreadableAreas_};
    }
    SorvindaBytes bytes{};
    const int status = queryPlaces_(places_, utf8Query.data(), utf8Query.size(), &bytes);
    std::string text = TakeBytes(freeBytes_, bytes);
    // No badQuery here: sorvinda_place_query answers or fails and has no status for a bad query.
    return {status == SORVINDA_QUERY_ANSWERED ? NameAnswer::found : NameAnswer::failed,
            std::move(text)};
}

int QueryModuleClient::ListCommand(const std::string& programFolder,
                                   const std::vector<std::string>& args) {
    if (!error_.empty()) {
        std::fprintf(stderr, "sorvinda-query: %s\n", error_.c_str());
        return kFailed;
    }
    // The pointers borrow from args, which outlives the call. No closing null is added; the count
    // goes along instead.
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    // Both sides write through the C library's streams; ours go out first.
    std::fflush(stdout);
    std::fflush(stderr);
    return listCommand_(programFolder.c_str(), static_cast<int>(argv.size()), argv.data());
}

int RunListCommandInModule(const std::string& programFolder, const std::vector<std::string>& args) {
    // The client lasts for this one command; a library that could not be used is told by
    // ListCommand.
    QueryModuleClient module;
    return module.ListCommand(programFolder, args);
}
