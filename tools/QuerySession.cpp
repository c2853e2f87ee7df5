#include "tools/QuerySession.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "data/area/AreaList.h"
#include "data/office/NameList.h"
#include "data/office/PostalCode.h"
#include "data/office/SearchProgram.h"
#include "data/search/PlaceIndexFile.h"
#include "platform/Application.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/InputLines.h"
#include "platform/Module.h"
#include "platform/Places.h"
#include "platform/System.h"
#include "tools/QueryModuleClient.h"
#include "tools/ShownText.h"
#include "tools/ToolWords.h"

namespace query_tool {

void WriteError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void PrintUsage() {
    std::string usage = "usage: sorvinda-query [--data DIR] COMMAND [ARGS]\n";
    // The verb and its arguments, then what it does from the column after the longest.
    constexpr std::size_t kColumn = 33;
    for (const Verb& verb : Verbs()) {
        std::string line = "  " + std::string(verb.name);
        if (!verb.arguments.empty()) line += " " + std::string(verb.arguments);
        line += line.size() < kColumn ? std::string(kColumn - line.size(), ' ')
                                      : "\n" + std::string(kColumn, ' ');
        for (const char c : verb.what) {
            line.push_back(c);
            if (c == '\n') line.append(kColumn, ' ');
        }
        usage += line + "\n";
    }
    usage +=
        "Areas need Japan Post's area list, brought in by import (ken_all.zip or\n"
        "utf_ken_all.zip).\n"
        "DIR is the program folder holding data/JIGYOSYO.CSV (default: this executable's).\n";
    std::fputs(usage.c_str(), stderr);
}

// What a session's queries told: the failures the engine handed over, worded as the window's
// boxes word them, and where the lines go. A session answering part of a batch keeps its lines
// for the batch to print in query order.
class QueryLog final : public EngineReporter {
  public:
    // The engine's failures: the message, and that the program would end, as the window's box
    // says.
    void Failed(const platform::Exception& failure, platform::WindowHandle) override {
        std::string message = shown_text::Message(failure.Message());
        const std::string line = "[" + shown_text::Value("例外 - " + std::string(kTitle)) + "] " +
                                 message + "\n\n例外（" + failure.ClassName() +
                                 "）が発生したため、アプリケーションを終了します！\n";
        Record(std::move(message), line);
    }
    // What reaches a query: as the window's standard exception display shows it.
    void Reached(const platform::Exception& failure) {
        std::string message =
            shown_text::Message(platform::ExceptionDisplayText(failure.Message()));
        const std::string line =
            "[" + shown_text::Value(std::string(kTitle)) + "] " + message + "\n";
        Record(std::move(message), line);
    }
    // A line of bad use.
    void Tell(const std::string& line) {
        if (sink_ != nullptr) {
            sink_->append(line);
        } else {
            std::fputs(line.c_str(), stderr);
        }
    }

    // Forgets the failures told so far.
    void Clear() { last_.reset(); }
    // The message of the last failure told since Clear, if any.
    const std::optional<std::string>& Last() const { return last_; }
    void SetSink(std::string* sink) { sink_ = sink; }

  private:
    // Kept for the answer of a batch, and printed made safe for a terminal.
    void Record(std::string message, const std::string& line) {
        last_ = std::move(message);
        if (sink_ != nullptr) {
            sink_->append(line);
        } else {
            WriteError(line);
            std::fflush(stderr);
        }
    }

    std::optional<std::string> last_;
    std::string* sink_ = nullptr;  // instead of stderr
};

struct Answer {
    enum Kind { found, badUse, failed } kind;
    AnsiString result;  // found
    std::string error;  // failed: the message shown
    bool utf8 = false;  // the result is UTF-8 already
};

// The area list, read at the first query that needs it, once for every thread of a batch.
// Where each record lies comes from the index saved beside it when that was made from this very
// list: finding the records costs a one-shot lookup far more than the lookup.
class SharedAreas {
  public:
    explicit SharedAreas(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    const AreaListOpening& Get() {
        std::call_once(once_, [this] {
            opening_ = OpenAreaList(path_, false, true);
            if (opening_.list != nullptr &&
                !placefile::ReadAreaIndex(placefile::PathBeside(path_), *opening_.list)) {
                opening_.list->Index();
            }
        });
        return opening_;
    }

  private:
    std::once_flag once_;
    std::string path_;
    AreaListOpening opening_;
};

class Session {
  public:
    Session(SearchProgram* program, SharedAreas& areas, QueryLog& log)
        : program_(program), areas_(areas), log_(log) {}

    // Runs one query given as UTF-8 words. Bad input is told on stderr (or the thread's sink);
    // a failure of the engine has been printed there.
    Answer Run(const std::vector<std::string>& query) {
        log_.Clear();
        Answer answer{Answer::found, {}, {}};
        try {
            answer = Lookup(query);
        } catch (const platform::Exception& e) {
            // As the window's message loop does with what reaches it.
            log_.Reached(e);
        }
        if (log_.Last()) return {Answer::failed, {}, *log_.Last()};
        return answer;
    }

  private:
    Answer Lookup(const std::vector<std::string>& query) {
        if (query.empty()) return Fail("empty query");
        const Verb* known = FindVerb(query[0]);
        const bool fits =
            known != nullptr && known->kind == Verb::Kind::lookup && known->Takes(query.size() - 1);
        // Areas are UTF-8: their queries need not hold in Shift-JIS.
        if (fits && known->typedWords) return known->answer(*this, query, {});
        // A term no field of the list can hold finds nothing: no need to convert or search.
        if (query[0] != "code" && HasTermLongerThanAnyField(query)) {
            const bool single = query[0] == "find" || query[0] == "name";
            return {Answer::found, single ? SearchProgram::NoMatch() : AnsiString(), {}};
        }
        std::vector<AnsiString> args;
        // The name search takes the typed text and folds it first (− is "-"), then says
        // itself what Shift-JIS cannot hold.
        const bool typedText = query[0] == "name";
        for (size_t i = 1; i < query.size(); ++i) {
            const AnsiString* ansi = Ansi(query[i]);
            if (ansi == nullptr && typedText) {
                args.emplace_back();
            } else if (ansi == nullptr) {
                return Fail("'" + shown_text::Value(query[i]) + "' cannot be written in Shift-JIS");
            } else {
                args.push_back(*ansi);
            }
        }
        if (program_ == nullptr)
            return Fail("no office list for '" + shown_text::Value(query[0]) + "'");
        if (!fits) {
            return Fail("unknown query or wrong number of arguments: '" +
                        shown_text::Value(query[0]) + "'");
        }
        return known->answer(*this, query, args);
    }

  public:
    // The verbs' answers. `query` is the words as typed, `args` their Shift-JIS forms after the
    // verb.
    Answer Code(const std::vector<std::string>& query, const std::vector<AnsiString>& args) {
        if (!IsPostalCode(args[0])) {
            return Fail("'" + shown_text::Value(query[1]) +
                        "' is not a postal code of 7 digits without hyphen");
        }
        return Found(program_->FindByPostalCode(args[0]));
    }
    Answer Cities(const std::vector<std::string>&, const std::vector<AnsiString>& args) {
        return Found(program_->ListCities(args[0]));
    }
    // Each step stops the query once the engine has told a failure.
    Answer Entries(const std::vector<std::string>&, const std::vector<AnsiString>& args) {
        program_->ListCities(args[0]);
        return Found(log_.Last() ? AnsiString() : program_->ListEntries(args[1]));
    }
    Answer Find(const std::vector<std::string>&, const std::vector<AnsiString>& args) {
        program_->ListCities(args[0]);
        return Found(log_.Last() ? AnsiString() : program_->FindPostalCode(args[1], args[2]));
    }
    Answer Name(const std::vector<std::string>& query, const std::vector<AnsiString>&) {
        if (!more_) more_ = std::make_unique<QueryModuleClient>();
        QueryModuleClient::NameAnswer name =
            more_->Name(program_->SourceText(), areas_.Path(), JoinedTerms(query));
        if (name.kind == QueryModuleClient::NameAnswer::badQuery) {
            return Fail(shown_text::Message(name.text));
        }
        if (name.kind == QueryModuleClient::NameAnswer::failed) {
            WriteError("sorvinda-query: " + name.text + "\n");
            return {Answer::failed, {}, std::move(name.text)};
        }
        return Found(std::move(name.text));
    }
    Answer Search(const std::vector<std::string>& query, const std::vector<AnsiString>&) {
        if (program_ == nullptr) return Fail("no office list for 'search'");
        if (!more_) more_ = std::make_unique<QueryModuleClient>();
        QueryModuleClient::NameAnswer found =
            more_->Search(program_->SourceText(), areas_.Path(), JoinedTerms(query));
        if (found.kind != QueryModuleClient::NameAnswer::found) {
            WriteError("sorvinda-query: " + found.text + "\n");
            return {Answer::failed, {}, std::move(found.text)};
        }
        return {Answer::found, std::move(found.text), {}, true};
    }

    Answer Area(const std::vector<std::string>& query, const std::vector<AnsiString>&) {
        const std::string& code = query[1];
        if (!IsPostalCode(code)) {
            return Fail("'" + shown_text::Value(code) +
                        "' is not a postal code of 7 digits without hyphen");
        }
        const AreaListOpening& areas = areas_.Get();
        if (areas.outcome == AreaListOpening::Outcome::missing) {
            return Fail(AreaListWords(areas, shown_text::Message(areas_.Path(), 160)));
        }
        if (areas.outcome == AreaListOpening::Outcome::unreadable) {
            std::string error = AreaListWords(areas, shown_text::Message(areas_.Path(), 160));
            WriteError("sorvinda-query: " + error + "\n");
            return {Answer::failed, {}, std::move(error)};
        }
        std::string answer = areas.list->CodeAnswer(code);
        if (answer.empty()) answer = platform::Cp932ToUtf8(SearchProgram::NoMatch());
        return {Answer::found, std::move(answer), {}, true};
    }

  private:
    static Answer Found(AnsiString result) { return {Answer::found, std::move(result), {}}; }

    // The Shift-JIS form of a word, or null when Shift-JIS cannot hold it. Words come back
    // again and again in a batch (prefectures, cities), so their forms are kept (6,000 entries
    // and find queries 249 → 221 M instructions); only short ones, as names are, so that long
    // distinct terms do not pile up.
    const AnsiString* Ansi(const std::string& utf8) {
        if (const auto known = ansi_.find(utf8); known != ansi_.end()) {
            return known->second ? &*known->second : nullptr;
        }
        std::optional<AnsiString> form = platform::Utf8ToCp932Exact(utf8);
        if (utf8.size() > kLongestKeptWord) {
            unkept_ = std::move(form);
            return unkept_ ? &*unkept_ : nullptr;
        }
        if (ansi_.size() >= kKeptWords) ansi_.clear();
        const auto& kept = ansi_.emplace(utf8, std::move(form)).first->second;
        return kept ? &*kept : nullptr;
    }

    // The fewest bytes Shift-JIS needs for the text: one for ASCII and half-width katakana
    // (U+FF61..U+FF9F), two for any other character.
    static size_t ShiftJisBytesAtLeast(std::string_view utf8) {
        size_t bytes = 0;
        for (size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c < 0x80) {
                ++bytes;
            } else if (c >= 0xC0) {
                const bool halfWidthKana =
                    c == 0xEF && i + 2 < utf8.size() &&
                    ((utf8[i + 1] == '\xBD' && static_cast<unsigned char>(utf8[i + 2]) >= 0xA1) ||
                     (utf8[i + 1] == '\xBE' && static_cast<unsigned char>(utf8[i + 2]) <= 0x9F));
                bytes += halfWidthKana ? 1 : 2;
            }
        }
        return bytes;
    }
    // A term, between spaces (ASCII or ideographic), longer than any field of the list can be.
    static bool HasTermLongerThanAnyField(const std::vector<std::string>& query) {
        for (size_t i = 1; i < query.size(); ++i) {
            std::string_view rest = query[i];
            while (!rest.empty()) {
                size_t end = rest.find_first_of(" \t");
                const size_t wide = rest.find("\u3000");
                if (wide < end) end = wide;
                if (ShiftJisBytesAtLeast(rest.substr(0, end)) > SearchProgram::kMaxFieldBytes) {
                    return true;
                }
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + (end == wide ? 3 : 1));
            }
        }
        return false;
    }

    Answer Fail(const std::string& message) {
        log_.Tell("sorvinda-query: " + message + "\n");
        return {Answer::badUse, {}, {}};
    }
    static std::string JoinedTerms(const std::vector<std::string>& query) {
        std::string terms;
        for (size_t i = 1; i < query.size(); ++i) terms += (i > 1 ? " " : "") + query[i];
        return terms;
    }

    static constexpr size_t kKeptWords = 1 << 16;
    static constexpr size_t kLongestKeptWord = 256;
    SearchProgram* program_;
    SharedAreas& areas_;
    QueryLog& log_;
    // Loaded, and its index made, at the first name query.
    std::unique_ptr<QueryModuleClient> more_;
    std::unordered_map<std::string, std::optional<AnsiString>> ansi_;
    std::optional<AnsiString> unkept_;  // the form of the last long word
};

// One item per line: hit lists use CR LF, name lists LF.
void PrintLines(const AnsiString& result, bool utf8 = false) {
    std::string out;
    ForEachListItem(result, [&out, utf8](std::string_view item) {
        out.append(utf8 ? std::string(item) : platform::Cp932ToUtf8(item)).push_back('\n');
    });
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void AppendJsonString(std::string& out, std::string_view bytes) {
    // JSON is UTF-8: bytes that are not are shown as their escapes, as messages show them.
    const std::string text = shown_text::Utf8(bytes);
    const std::string_view s = text;
    out.push_back('"');
    size_t plain = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.substr(plain, i - plain));
        plain = i + 1;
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
            default: {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
        }
    }
    out.append(s.substr(plain));
    out.push_back('"');
}

void SplitTabs(const std::string& line, std::vector<std::string>& parts) {
    parts.clear();
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
}

// The answers to a run of queries, in their order, and what went wrong.
struct Answers {
    std::string out;
    std::string err;
    bool badUse = false;
    bool failed = false;

    // Answers one query line; a failed query answers with its error and the batch goes on.
    void Add(Session& session, const std::string& line) {
        SplitTabs(line, query_);
        const Answer answer = session.Run(query_);
        if (answer.kind == Answer::badUse) {
            badUse = true;
            return;
        }
        out += "{\"query\": [";
        for (size_t i = 0; i < query_.size(); ++i) {
            if (i) out += ", ";
            AppendJsonString(out, query_[i]);
        }
        if (answer.kind == Answer::failed) {
            failed = true;
            out += "], \"error\": ";
            AppendJsonString(out, answer.error);
        } else {
            out += "], \"result\": ";
            AppendJsonString(out,
                             answer.utf8 ? answer.result : platform::Cp932ToUtf8(answer.result));
        }
        out += "}\n";
    }

  private:
    std::vector<std::string> query_;
};

// A query whose index is made once, by the first session.
bool IsNameQuery(std::string_view line) {
    const Verb* verb = FindVerb(line.substr(0, line.find_first_of("\t\r")));
    return verb != nullptr && verb->kind == Verb::Kind::lookup && verb->needsModule;
}

// Queries that wait together are shared out to one reader per processor, each answering a
// slice in order; the slices go out in query order (batch of every query 689 → 449 ms on two
// processors). Name queries, whose index is made once, and short runs stay on the first
// session.
class Batch {
  public:
    Batch(SearchProgram& program, Session& first, QueryLog& firstLog, SharedAreas& areas)
        : program_(program), first_(first), firstLog_(firstLog), areas_(areas) {}

    int Run() {
        // Read without iostreams, whose start-up alone cost every run of the tool 0.6 ms.
        platform::InputLines input;
        std::vector<std::string> lines;
        std::string line;
        bool badUse = false;
        bool failed = false;
        for (;;) {
            lines.clear();
            // A bounded number of bytes ahead, however long the lines.
            size_t bytes = 0;
            while (lines.size() < kMostAtOnce && bytes < kMostBytesAtOnce &&
                   input.Next(line, lines.empty())) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                bytes += line.size();
                if (!line.empty()) lines.push_back(std::move(line));
            }
            if (lines.empty() && input.Ended()) break;
            std::vector<Answers> slices = Answer(lines);
            for (const Answers& slice : slices) {
                if (!slice.err.empty()) {
                    std::fflush(stdout);
                    std::fwrite(slice.err.data(), 1, slice.err.size(), stderr);
                }
                std::fwrite(slice.out.data(), 1, slice.out.size(), stdout);
                badUse = badUse || slice.badUse;
                failed = failed || slice.failed;
            }
            // Answers go out once no further query is waiting, instead of one write per
            // answer (batch of every query 1.0 → 0.63 s of CPU).
            if (!input.Waiting()) std::fflush(stdout);
            if (input.Ended()) break;
        }
        std::fflush(stdout);
        return failed ? kEngineFailure : badUse ? kBadUse : 0;
    }

  private:
    std::vector<Answers> Answer(const std::vector<std::string>& lines) {
        const size_t workers = std::min<size_t>(
            platform::UsableProcessors(), std::max<size_t>(1, lines.size() / kFewestPerWorker));
        const bool shared =
            workers > 1 && std::none_of(lines.begin(), lines.end(),
                                        [](const std::string& l) { return IsNameQuery(l); });
        // Every one of these queries came before any is answered, so each file needs checking
        // only once for them all.
        std::deque<SearchProgram::Snapshot> snapshots;
        snapshots.emplace_back(program_);
        if (!shared) {
            std::vector<Answers> one(1);
            // Lines of the thread's own go straight to stderr, as ever.
            for (const std::string& l : lines) one[0].Add(first_, l);
            return one;
        }
        while (readers_.size() + 1 < workers) {
            logs_.push_back(std::make_unique<QueryLog>());
            auto reader = SearchProgram::ReaderOf(program_, logs_.back().get());
            sessions_.push_back(std::make_unique<Session>(reader.get(), areas_, *logs_.back()));
            readers_.push_back(std::move(reader));
        }
        for (size_t k = 1; k < workers; ++k) snapshots.emplace_back(*readers_[k - 1]);
        std::vector<Answers> slices(workers);
        const auto answerSlice = [&](size_t k, Session& session, QueryLog& log) {
            log.SetSink(&slices[k].err);
            const size_t from = lines.size() * k / workers;
            const size_t to = lines.size() * (k + 1) / workers;
            for (size_t i = from; i < to; ++i) slices[k].Add(session, lines[i]);
            log.SetSink(nullptr);
        };
        {
            std::vector<std::jthread> threads;
            for (size_t k = 1; k < workers; ++k) {
                threads.emplace_back(answerSlice, k, std::ref(*sessions_[k - 1]),
                                     std::ref(*logs_[k - 1]));
            }
            answerSlice(0, first_, firstLog_);
        }
        return slices;
    }

    static constexpr size_t kMostAtOnce = 8192;
    static constexpr size_t kMostBytesAtOnce = size_t{4} << 20;
    static constexpr size_t kFewestPerWorker = 64;
    SearchProgram& program_;
    Session& first_;
    QueryLog& firstLog_;
    SharedAreas& areas_;
    std::vector<std::unique_ptr<QueryLog>> logs_;
    std::vector<std::unique_ptr<SearchProgram>> readers_;
    std::vector<std::unique_ptr<Session>> sessions_;
};

int StatusOf(const Answer& answer) {
    return answer.kind == Answer::found    ? 0
           : answer.kind == Answer::badUse ? kBadUse
                                           : kEngineFailure;
}

namespace {

using Kind = Verb::Kind;
constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// The answer of a lookup verb.
template <Answer (Session::*handler)(const std::vector<std::string>&,
                                     const std::vector<AnsiString>&)>
Answer Answered(Session& session, const std::vector<std::string>& query,
                const std::vector<AnsiString>& args) {
    return (session.*handler)(query, args);
}

// In the order usage lists them.
const Verb kVerbs[] = {
    {"code", "CODE", "offices carrying a 7-digit postal code", Kind::lookup, 1, 1, true, false,
     false, Answered<&Session::Code>},
    {"area", "CODE", "areas carrying a 7-digit postal code", Kind::lookup, 1, 1, false, false, true,
     Answered<&Session::Area>},
    {"cities", "PREFECTURE", "cities of a prefecture", Kind::lookup, 1, 1, true, false, false,
     Answered<&Session::Cities>},
    {"entries", "PREFECTURE CITY", "entries of a city", Kind::lookup, 2, 2, true, false, false,
     Answered<&Session::Entries>},
    {"find", "PREFECTURE CITY ENTRY", "the postal code of an entry", Kind::lookup, 3, 3, true,
     false, false, Answered<&Session::Find>},
    {"name", "TERM...", "offices whose name, reading, address or code match", Kind::lookup, 1, kAny,
     true, true, false, Answered<&Session::Name>},
    {"search", "TERM...", "areas and offices whose name, reading, address or\ncode match",
     Kind::lookup, 1, kAny, true, true, true, Answered<&Session::Search>},
    {"prefectures", "", "prefecture names", Kind::whole, 0, 0, true, false, false, nullptr},
    {"prepare", "", "only build and remove the prefecture files", Kind::whole, 0, 0, true, false,
     false, nullptr},
    {"batch", "", "tab-separated queries on stdin, JSON lines out", Kind::whole, 0, 0, true, false,
     false, nullptr},
    {"import", "FILE [--yes]", "replace the list by a zip or CSV file", Kind::listCommand, 0, kAny,
     false, true, false, nullptr},
    {"update", "ADDED REMOVED [--yes]", "apply a month's added and removed records",
     Kind::listCommand, 0, kAny, false, true, false, nullptr},
    {"check", "FILE --address N[,N...] [--code N] [--name N] [--header] [--output OUT]",
     "the postal code of every address of a CSV list", Kind::listCommand, 0, kAny, false, true,
     false, nullptr},
};

}  // namespace

std::span<const Verb> Verbs() {
    return kVerbs;
}

const Verb* FindVerb(std::string_view name) {
    for (const Verb& verb : kVerbs) {
        if (verb.name == name) return &verb;
    }
    return nullptr;
}

bool Verb::Takes(std::size_t count) const {
    return count >= fewest && count <= most;
}

int AnswerAreas(const std::vector<std::string>& args, const std::string& areaPath) {
    QueryLog log;
    SharedAreas areas(areaPath);
    Session session(nullptr, areas, log);
    const Answer answer = session.Run(args);
    if (answer.kind == Answer::found) PrintLines(answer.result, answer.utf8);
    std::fflush(stdout);
    return StatusOf(answer);
}

int AnswerFromOffices(const Verb& verb, const std::vector<std::string>& args,
                      const DataPlaces& data, const std::string& areaPath,
                      platform::PrivateTemporaryFolder& work) {
    QueryLog log;
    SharedAreas areas(areaPath);
    int status = 0;
    {
        SearchProgram program(log, nullptr, data);
        const AnsiString names = program.BuildPrefectureFiles();
        if (log.Last()) return kEngineFailure;
        Session session(&program, areas, log);
        if (verb.name == "prefectures") {
            PrintLines(names);
        } else if (verb.name == "batch") {
            work.RemoveAtOnceWhenAskedToEnd();
            status = Batch(program, session, log, areas).Run();
        } else if (verb.kind == Verb::Kind::lookup) {
            const Answer answer = session.Run(args);
            if (answer.kind == Answer::found) PrintLines(answer.result, answer.utf8);
            status = StatusOf(answer);
        }
    }
    std::fflush(stdout);
    return status;
}

}  // namespace query_tool
