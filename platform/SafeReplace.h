#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The steps of replacing a file, in their order.
enum class ReplaceStep {
    makeFolder,  // the file's folder, when it is missing
    createTemp,  // a new file beside the target
    write,
    sync,        // the new bytes on disk before anything is renamed
    keepBackup,  // the current file kept as <name>.bak, replacing an older one
    rename,      // the new file over the target
};

const char* ReplaceStepName(ReplaceStep step);

// Called before each step; a non-zero error number makes that step fail as if the system had
// given it. Only tests set one.
using ReplaceHook = std::function<int(ReplaceStep)>;

// Replaces `path` by `bytes` so that a failure at any step leaves the file byte for byte as it
// was: the bytes go to a temporary file in the same folder, which is synced and renamed over the
// target; the previous file stays beside it as <name>.bak (only the last one). Missing folders
// on the way are made. Returns false with `error` (UTF-8) when it did not replace the file.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error,
                 const ReplaceHook& hook = {});

}  // namespace platform
