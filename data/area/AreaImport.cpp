#include "data/area/AreaImport.h"

#include <sys/stat.h>

#include <cerrno>

#include "data/ListImport.h"

namespace areaimport {

namespace {

bool Refuse(Refusal& refusal, const std::string& ja, const std::string& en) {
    refusal = Refusal{ja, en};
    return false;
}

bool ReadFile(const std::string& path, listimport::ListInput& input, Refusal& refusal) {
    listimport::Refusal why;
    if (listimport::ReadInput(path, input, why)) return true;
    return Refuse(refusal, listimport::DescribeJa(why), listimport::DescribeEn(why));
}

// The file as named in a message: with its zip member when there is one.
std::string Named(const listimport::ListInput& input) {
    const std::size_t slash = input.path.find_last_of('/');
    const std::string base = slash == std::string::npos ? input.path : input.path.substr(slash + 1);
    return base == input.name ? input.path : input.path + "!" + input.name;
}

bool Refused(Refusal& refusal, const std::string& file, const areacodec::Error& error) {
    return Refuse(refusal, "「" + file + "」：" + areacodec::DescribeJa(error),
                  "'" + file + "': " + areacodec::DescribeEn(error));
}

}  // namespace

bool IsAreaInput(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        listimport::ListInput input;
        listimport::Refusal ignored;
        if (!listimport::ReadInput(path, input, ignored)) continue;
        if (input.bytes.find_first_not_of("\r\n\xEF\xBB\xBF") == std::string::npos) continue;
        return areacodec::LooksLikeAreaList(input.bytes);
    }
    return false;
}

bool Plan(const std::vector<std::string>& paths, const std::string& current, areacodec::Plan& plan,
          Refusal& refusal) {
    listimport::ListInput stored;
    struct stat st {};
    const bool haveList = ::stat(current.c_str(), &st) == 0;
    if (haveList && !ReadFile(current, stored, refusal)) return false;
    areacodec::Error error;
    if (paths.size() == 1) {
        listimport::ListInput input;
        if (!ReadFile(paths[0], input, refusal)) return false;
        if (!areacodec::PlanImport(input.bytes, stored.bytes, plan, error)) {
            return Refused(refusal, Named(input), error);
        }
        return true;
    }
    if (!haveList) {
        return Refuse(refusal,
                      "地域の一覧がまだありません。先に全件のファイル（ken_all.zip または "
                      "utf_ken_all.zip）を読み込んでください。",
                      "there is no area list yet at '" + current +
                          "'; import the whole list (ken_all.zip or utf_ken_all.zip) first");
    }
    listimport::ListInput added, removed;
    if (!ReadFile(paths[0], added, refusal) || !ReadFile(paths[1], removed, refusal)) return false;
    int which = 0;
    if (!areacodec::PlanUpdate(added.bytes, removed.bytes, stored.bytes, plan, error, which)) {
        return Refused(refusal,
                       which == 0   ? Named(added)
                       : which == 1 ? Named(removed)
                                    : current,
                       error);
    }
    return true;
}

int AddedIndex(const std::string& first, const std::string& second) {
    return areacodec::AddedIndex(listimport::InputName(first), listimport::InputName(second));
}

}  // namespace areaimport
