#include "test_support.h"

#include <sys/stat.h>

namespace testing_support {

std::vector<std::string> Lines(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.emplace_back(list.Strings(i));
    return lines;
}

ProgramFolder::ProgramFolder() {
    ::mkdir((dir_.path() + "/data").c_str(), 0755);
    app_.SetTitle("Sorvinda");
    app_.SetExeName(dir_.path() + "/Sorvinda");
    auto recorder = std::make_unique<platform::RecordingPresenter>();
    recorder_ = recorder.get();
    app_.SetPresenter(std::move(recorder));
}

ProgramFolder::~ProgramFolder() = default;

std::string ProgramFolder::DataPath(std::string_view rest) const {
    return dir_.path() + "/data/" + std::string(rest);
}

std::string ProgramFolder::PrefectureFile(std::string_view prefectureUtf8) const {
    return DataPath("prefectures/") + std::string(prefectureUtf8) + ".dat";
}

void ProgramFolder::WriteSource(std::string_view bytes) const {
    WriteFile(DataPath("JIGYOSYO.CSV"), bytes);
}

void ProgramFolder::WriteSourceRecords(const std::vector<std::string>& records) const {
    std::string bytes;
    for (const std::string& r : records) bytes.append(r).append("\r\n");
    WriteSource(bytes);
}

}  // namespace testing_support
