// Command-line front end over the postal data engine, for scripts and for checking whole lists.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/NameList.h"
#include "data/PostalCode.h"
#include "data/SearchProgram.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Places.h"
#include "platform/System.h"
#include "tools/ListCommands.h"
#include "tools/QueryModuleClient.h"
#include "tools/ShownText.h"

namespace {

constexpr int kBadUse = 1;
constexpr int kEngineFailure = 2;

void PrintUsage() {
    std::fputs(
        "usage: sorvinda-query [--data DIR] COMMAND [ARGS]\n"
        "  code CODE                      offices carrying a 7-digit postal code\n"
        "  cities PREFECTURE              cities of a prefecture\n"
        "  entries PREFECTURE CITY        entries of a city\n"
        "  find PREFECTURE CITY ENTRY     the postal code of an entry\n"
        "  name TERM...                   offices whose name, reading, address or code match\n"
        "  prefectures                    prefecture names\n"
        "  prepare                        only build and remove the prefecture files\n"
        "  batch                          tab-separated queries on stdin, JSON lines out\n"
        "  import FILE [--yes]            replace the list by a zip or CSV file\n"
        "  update ADDED REMOVED [--yes]   apply a month's added and removed records\n"
        "DIR is the program folder holding data/JIGYOSYO.CSV (default: this executable's).\n",
        stderr);
}

// Boxes go to stderr as in other headless tools, but with the text made safe for a terminal;
// the last one is kept for the answer of a batch.
class ShownBoxes final : public platform::MessageBoxPresenter {
  public:
    int Show(const platform::MessageBoxRequest& request) override {
        ++count;
        last = request.text;
        std::fprintf(stderr, "[%s] %s\n", shown_text::Value(request.caption).c_str(),
                     ShownBoxText(request.text).c_str());
        std::fflush(stderr);
        return platform::IDOK;
    }

    // The exception's message of a box: without the engine's closing words.
    static std::string MessageOf(const std::string& text) {
        const size_t tail = text.rfind(kDialogTail);
        return shown_text::Message(tail == std::string::npos ? text : text.substr(0, tail));
    }

    size_t count = 0;
    std::string last;

  private:
    static constexpr const char* kDialogTail = "\n\n例外（";
    static std::string ShownBoxText(const std::string& text) {
        const size_t tail = text.rfind(kDialogTail);
        if (tail == std::string::npos) return shown_text::Message(text);
        return shown_text::Message(text.substr(0, tail)) + text.substr(tail);
    }
};

struct Answer {
    enum Kind { found, badUse, failed } kind;
    AnsiString result;  // found
    std::string error;  // failed: the message shown
};

class Session {
  public:
    Session(SearchProgram& program, ShownBoxes& boxes) : program_(program), boxes_(boxes) {}

    // Runs one query given as UTF-8 words. Bad input is told on stderr; a failure of the
    // engine has shown its box there.
    Answer Run(const std::vector<std::string>& query) {
        const size_t shownBefore = boxes_.count;
        Answer answer{Answer::found, {}, {}};
        try {
            answer = Lookup(query);
        } catch (const platform::Exception& e) {
            // As the window's message loop does with what reaches it.
            platform::Application->ShowException(e);
        }
        if (boxes_.count != shownBefore) {
            return {Answer::failed, {}, ShownBoxes::MessageOf(boxes_.last)};
        }
        return answer;
    }

  private:
    Answer Lookup(const std::vector<std::string>& query) {
        if (query.empty()) return Fail("empty query");
        std::vector<AnsiString> args;
        for (size_t i = 1; i < query.size(); ++i) {
            AnsiString ansi = platform::Utf8ToCp932(query[i]);
            if (platform::Cp932ToUtf8(ansi) != query[i]) {
                return Fail("'" + shown_text::Value(query[i]) + "' cannot be written in Shift-JIS");
            }
            args.push_back(std::move(ansi));
        }
        const std::string& verb = query[0];
        const auto arity = [&](size_t n) { return args.size() == n; };
        // Each step stops the query once the engine has shown a failure.
        const size_t shownBefore = boxes_.count;
        const auto failed = [&] { return boxes_.count != shownBefore; };
        AnsiString result;
        if (verb == "code" && arity(1)) {
            if (!IsPostalCode(args[0])) {
                return Fail("'" + shown_text::Value(query[1]) +
                            "' is not a postal code of 7 digits without hyphen");
            }
            result = program_.FindByPostalCode(args[0]);
        } else if (verb == "cities" && arity(1)) {
            result = program_.ListCities(args[0]);
        } else if (verb == "entries" && arity(2)) {
            program_.ListCities(args[0]);
            if (!failed()) result = program_.ListEntries(args[1]);
        } else if (verb == "find" && arity(3)) {
            program_.ListCities(args[0]);
            if (!failed()) result = program_.FindPostalCode(args[1], args[2]);
        } else if (verb == "name" && !args.empty()) {
            if (!more_) more_ = std::make_unique<QueryModuleClient>();
            QueryModuleClient::NameAnswer name =
                more_->Name(program_.SourceLines(), JoinedTerms(query));
            if (name.kind == QueryModuleClient::NameAnswer::badQuery) return Fail(name.text);
            if (name.kind == QueryModuleClient::NameAnswer::failed) {
                std::cerr << "sorvinda-query: " << name.text << "\n";
                return {Answer::failed, {}, std::move(name.text)};
            }
            result = std::move(name.text);
        } else {
            return Fail("unknown query or wrong number of arguments: '" + shown_text::Value(verb) +
                        "'");
        }
        return {Answer::found, std::move(result), {}};
    }

    static Answer Fail(const std::string& message) {
        std::cerr << "sorvinda-query: " << message << "\n";
        return {Answer::badUse, {}, {}};
    }
    static std::string JoinedTerms(const std::vector<std::string>& query) {
        std::string terms;
        for (size_t i = 1; i < query.size(); ++i) terms += (i > 1 ? " " : "") + query[i];
        return terms;
    }

    SearchProgram& program_;
    ShownBoxes& boxes_;
    // Loaded, and its index made, at the first name query.
    std::unique_ptr<QueryModuleClient> more_;
};

// One item per line: hit lists use CR LF, name lists LF.
void PrintLines(const AnsiString& result) {
    std::string out;
    ForEachListItem(result, [&out](std::string_view item) {
        out.append(platform::Cp932ToUtf8(item)).push_back('\n');
    });
    std::fwrite(out.data(), 1, out.size(), stdout);
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out + "\"";
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return parts;
}

// A failed query answers with its error and the batch goes on; the exit code tells the worst.
// Answers go out once no further query is waiting, instead of one write per answer
// (batch of every query 1.0 → 0.63 s of CPU).
bool FlushUnlessQueryWaiting() {
    if (std::cin.rdbuf()->in_avail() <= 0) std::fflush(stdout);
    return true;
}

int RunBatch(Session& session) {
    bool badUse = false;
    bool failed = false;
    std::string line;
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    while (FlushUnlessQueryWaiting() && std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> query = SplitTabs(line);
        const Answer answer = session.Run(query);
        if (answer.kind == Answer::badUse) {
            badUse = true;
            continue;
        }
        std::string json = "{\"query\": [";
        for (size_t i = 0; i < query.size(); ++i) {
            if (i) json += ", ";
            json += JsonString(query[i]);
        }
        if (answer.kind == Answer::failed) {
            failed = true;
            json += "], \"error\": " + JsonString(answer.error) + "}\n";
        } else {
            json += "], \"result\": " + JsonString(platform::Cp932ToUtf8(answer.result)) + "}\n";
        }
        std::fwrite(json.data(), 1, json.size(), stdout);
    }
    return failed ? kEngineFailure : badUse ? kBadUse : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::TApplication app;
    app.SetTitle("Sorvinda");
    auto shownBoxes = std::make_unique<ShownBoxes>();
    ShownBoxes& boxes = *shownBoxes;
    app.SetPresenter(std::move(shownBoxes));
    if (!args.empty() && args[0] == "--data") {
        if (args.size() < 2) {
            PrintUsage();
            return kBadUse;
        }
        app.SetExeName(args[1] + "/sorvinda-query");
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        PrintUsage();
        return args.empty() ? kBadUse : 0;
    }
    const std::string verb = args[0];
    if (IsListCommand(verb)) return RunListCommandInModule(platform::FolderOf(app.ExeName()), args);
    const bool oneShot =
        verb == "code" || verb == "cities" || verb == "entries" || verb == "find" || verb == "name";
    if (!oneShot &&
        !((verb == "prefectures" || verb == "prepare" || verb == "batch") && args.size() == 1)) {
        std::cerr << "sorvinda-query: unknown command or wrong number of arguments: '"
                  << shown_text::Value(verb) << "'\n";
        PrintUsage();
        return kBadUse;
    }
    const std::string programFolder = platform::FolderOf(app.ExeName());
    // An installed copy reaches its data folder through a link.
    std::error_code ignored;
    if (!std::filesystem::is_directory(programFolder + "/data", ignored)) {
        std::cerr << "sorvinda-query: no data folder in '"
                  << shown_text::Message(programFolder, 160) << "'\n";
        return kBadUse;
    }
    const platform::ProgramPlaces places = platform::ResolvePlaces(programFolder);
    // Prefecture files of our own, never those of a window or of another query, and a folder
    // we may write to even when the program's is read-only. Made before any thread starts.
    const platform::PrivateTemporaryFolder work("sorvinda-query-");
    if (work.Path().empty()) {
        std::cerr << "sorvinda-query: no private temporary folder: "
                  << platform::SystemErrorText(work.Error()) << "\n";
        return kEngineFailure;
    }

    int status = 0;
    {
        SearchProgram program(nullptr, DataPlaces{places.sourceList, work.Path() + "/prefectures"});
        const AnsiString names = program.BuildPrefectureFiles();
        if (app.Terminated()) return kEngineFailure;
        Session session(program, boxes);
        if (verb == "prefectures") {
            PrintLines(names);
        } else if (verb == "batch") {
            status = RunBatch(session);
        } else if (oneShot) {
            const Answer answer = session.Run(args);
            if (answer.kind == Answer::found) PrintLines(answer.result);
            status = answer.kind == Answer::found    ? 0
                     : answer.kind == Answer::badUse ? kBadUse
                                                     : kEngineFailure;
        }
    }
    std::fflush(stdout);
    return status;
}
