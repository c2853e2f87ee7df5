// Command-line front end over the postal data engine, for scripts and for checking whole lists.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/NameSearch.h"
#include "data/SearchProgram.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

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
        "DIR is the program folder holding data/JIGYOSYO.CSV (default: this executable's).\n",
        stderr);
}

struct EngineFailed {};

// The window searches only for seven ASCII digits; so does the tool.
bool IsPostalCode(const AnsiString& code) {
    return code.size() == 7 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class Session {
  public:
    explicit Session(SearchProgram& program) : program_(program) {}

    // Runs one query given as UTF-8 words; nullopt (with a message on stderr) for bad input.
    std::optional<AnsiString> Run(const std::vector<std::string>& query) {
        if (query.empty()) return Fail("empty query");
        std::vector<AnsiString> args;
        for (size_t i = 1; i < query.size(); ++i) {
            AnsiString ansi = platform::Utf8ToCp932(query[i]);
            if (platform::Cp932ToUtf8(ansi) != query[i]) {
                return Fail("'" + query[i] + "' cannot be written in Shift-JIS");
            }
            args.push_back(std::move(ansi));
        }
        const std::string& verb = query[0];
        const auto arity = [&](size_t n) { return args.size() == n; };
        AnsiString result;
        if (verb == "code" && arity(1)) {
            if (!IsPostalCode(args[0])) {
                return Fail("'" + query[1] + "' is not a postal code of 7 digits without hyphen");
            }
            result = Checked(program_.FindByPostalCode(args[0]));
        } else if (verb == "cities" && arity(1)) {
            result = Checked(program_.ListCities(args[0]));
        } else if (verb == "entries" && arity(2)) {
            Checked(program_.ListCities(args[0]));
            result = Checked(program_.ListEntries(args[1]));
        } else if (verb == "find" && arity(3)) {
            Checked(program_.ListCities(args[0]));
            result = Checked(program_.FindPostalCode(args[1], args[2]));
        } else if (verb == "name" && !args.empty()) {
            try {
                if (!names_) names_ = std::make_unique<OfficeIndex>(program_.SourceLines());
                result = NameSearchResult(*names_, JoinedTerms(query));
            } catch (const BadNameQuery& e) {
                return Fail(e.what());
            }
        } else {
            return Fail("unknown query or wrong number of arguments: '" + verb + "'");
        }
        return result;
    }

  private:
    AnsiString Checked(AnsiString result) {
        // The engine has shown its exception dialog and asked the program to end.
        if (platform::Application->Terminated()) throw EngineFailed{};
        return result;
    }
    static std::optional<AnsiString> Fail(const std::string& message) {
        std::cerr << "sorvinda-query: " << message << "\n";
        return std::nullopt;
    }
    static std::string JoinedTerms(const std::vector<std::string>& query) {
        std::string terms;
        for (size_t i = 1; i < query.size(); ++i) terms += (i > 1 ? " " : "") + query[i];
        return terms;
    }
    SearchProgram& program_;
    std::unique_ptr<OfficeIndex> names_;  // made at the first name query
};

// One item per line: hit lists use CR LF, name lists LF.
void PrintLines(const AnsiString& result) {
    std::string text = platform::Cp932ToUtf8(result);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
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

int RunBatch(Session& session) {
    int status = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> query = SplitTabs(line);
        const std::optional<AnsiString> result = session.Run(query);
        if (!result) {
            status = kBadUse;
            continue;
        }
        std::string json = "{\"query\": [";
        for (size_t i = 0; i < query.size(); ++i) {
            if (i) json += ", ";
            json += JsonString(query[i]);
        }
        json += "], \"result\": " + JsonString(platform::Cp932ToUtf8(*result)) + "}\n";
        std::fwrite(json.data(), 1, json.size(), stdout);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    platform::TApplication app;
    app.SetTitle("Sorvinda");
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
    const bool oneShot =
        verb == "code" || verb == "cities" || verb == "entries" || verb == "find" || verb == "name";
    if (!oneShot &&
        !((verb == "prefectures" || verb == "prepare" || verb == "batch") && args.size() == 1)) {
        std::cerr << "sorvinda-query: unknown command or wrong number of arguments: '" << verb
                  << "'\n";
        PrintUsage();
        return kBadUse;
    }
    if (!platform::PathIsDirectory(platform::FolderOf(app.ExeName()) + "/data")) {
        std::cerr << "sorvinda-query: no data folder in '" << platform::FolderOf(app.ExeName())
                  << "'\n";
        return kBadUse;
    }

    int status = 0;
    {
        SearchProgram program(nullptr);
        const AnsiString names = program.BuildPrefectureFiles();
        if (app.Terminated()) return kEngineFailure;
        Session session(program);
        try {
            if (verb == "prefectures") {
                PrintLines(names);
            } else if (verb == "batch") {
                status = RunBatch(session);
            } else if (oneShot) {
                const std::optional<AnsiString> result = session.Run(args);
                if (result) {
                    PrintLines(*result);
                } else {
                    status = kBadUse;
                }
            }
        } catch (const EngineFailed&) {
            status = kEngineFailure;
        }
    }
    std::fflush(stdout);
    return status;
}
