// The index of both lists saved beside them: read back, it answers as the one just made; a file
// made from other lists, damaged or of another kind is made again; a link at its name is
// replaced, never followed. On the national lists when ../shared/data holds them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "AddressListMaker.h"
#include "NameQueries.h"
#include "TestFiles.h"
#include "data/address/AddressCheck.h"
#include "data/address/AddressCsv.h"
#include "data/address/AddressPlaces.h"
#include "data/address/SavedPlaces.h"
#include "data/area/AreaCodec.h"
#include "data/area/AreaList.h"
#include "data/import/ListImport.h"
#include "data/office/OfficeCodec.h"
#include "data/office/SearchProgram.h"
#include "data/office/TStringList.h"
#include "data/search/NameSearch.h"
#include "data/search/OfficeNames.h"
#include "data/search/PlaceIndex.h"
#include "data/search/PlaceIndexFile.h"
#include "sample_tool.h"
#include "test_support.h"

using testing_support::ReadFile;
using testing_support::Sjis;
using testing_support::Utf8;
using testing_support::WriteFile;

namespace {

// Builds one Tokyo record. The prefecture and its reading are fixed, so callers vary only the
// local code, postal code, city and town. Fields of AreaRecord not named here keep their defaults.
std::string Area(const std::string& local, const std::string& code, const std::string& cityR,
                 const std::string& townR, const std::string& city, const std::string& town) {
    return testfiles::AreaRecord({.local = local,
                                  .code = code,
                                  .prefectureReading = "トウキョウト",
                                  .cityReading = cityR,
                                  .townReading = townR,
                                  .prefecture = "東京都",
                                  .city = city,
                                  .town = town});
}

// The tests lean on what is missing here as much as on what is listed: 1050012 and 1050022 are
// absent, so a later answer with one of them proves that a changed list was noticed. 1088790 is
// also an office's code in the sample list, and two towns begin with シバ.
const std::string kAreas =
    Area("13101", "1000000", "チヨダク", "イカニケイサイガナイバアイ", "千代田区",
         "以下に掲載がない場合") +
    Area("13101", "1000004", "チヨダク", "オオテマチ", "千代田区", "大手町") +
    Area("13103", "1050011", "ミナトク", "シバコウエン", "港区", "芝公園") +
    Area("13103", "1050014", "ミナトク", "シバ（ツギノビルヲノゾク）", "港区",
         "芝（次のビルを除く）") +
    Area("13103", "1088790", "ミナトク", "シバウラ", "港区", "芝浦");

// Readings, names, a code prefix, a lone digit and terms combined across fields. They are only
// compared between two indexes, so no expected answers have to be kept up to date here.
const std::vector<std::string> kQueries = {"しばこうえん", "港区", "千代田 大手町", "〒100",
                                           "銀行",         "1",    "ちょうめ 東",   "見本"};

// A check of a whole list, as the tool writes it.
std::string CheckAll(const addresscheck::AddressPlacer& placer, const std::string& csv) {
    std::string out;
    // The output arrives in pieces through the first callback and is joined in `out`, so two
    // checks compare as whole strings whatever the pieces were. The second callback supplies the
    // columns for each row from the placer under test.
    address_list_maker::CheckMadeList(
        csv, [&](std::string_view bytes) { out += bytes; },
        [&](const addresscsv::AddressRow& row) {
            return addresscheck::Columns(placer.Check(row.address, row.code, row.name, true));
        });
    return out;
}

// The members are public because the spoil functions further down reach them through a
// SavedIndexTest&. A test class derived from this one could not use protected members through a
// reference to its base.
class SavedIndexTest : public ::testing::Test {
  public:
    // Writes both lists afresh but leaves any saved index where it is. A test that calls this
    // again to undo its changes must therefore remove the index itself.
    void SetUp() override {
        offices = dir.path() + "/JIGYOSYO.CSV";
        areas = dir.path() + "/utf_ken_all.csv";
        index = dir.path() + "/" + placefile::kFileName;
        WriteFile(offices, ReadFile(std::string(SORVINDA_SAMPLE_DIR) + "/data/JIGYOSYO.CSV"));
        WriteFile(areas, kAreas);
    }

    // Reads both lists from disk at each call, so a change made to the files between two calls is
    // seen. With no index file present the result has `written` set; a second call on unchanged
    // lists has `read` set instead.
    savedplaces::Places Open() {
        savedplaces::Request request;
        request.offices.LoadFromFile(offices);
        AreaListOpening opening = OpenAreaList(areas, false);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning Places cannot do.
        EXPECT_EQ(opening.outcome, AreaListOpening::Outcome::opened);
        request.areas = std::move(opening.list);
        request.indexFile = index;
        request.wantPlacer = true;
        return savedplaces::Open(std::move(request));
    }

    testing_support::TempDir dir;
    std::string offices, areas, index;
};

TEST_F(SavedIndexTest, ReadBackItAnswersAsTheOneJustMade) {
    const savedplaces::Places made = Open();
    ASSERT_FALSE(made.read);
    ASSERT_TRUE(made.written) << made.writeError;
    // The placer handed out with a new index must have the same saved form as one derived from
    // that index directly, otherwise the file would hold tables that disagree with its own index.
    EXPECT_EQ(made.placer->Saved(), addresscheck::MakePlacer(*made.index).Saved());
    const savedplaces::Places read = Open();
    ASSERT_TRUE(read.read);
    EXPECT_FALSE(read.written);
    ASSERT_EQ(read.index->Size(), made.index->Size());
    for (const std::string& query : kQueries) {
        EXPECT_EQ(PlaceSearchResult(*read.index, query), PlaceSearchResult(*made.index, query))
            << query;
    }
    // Equality alone would also hold if both indexes found nothing, so one known answer is pinned
    // down.
    EXPECT_NE(PlaceSearchResult(*read.index, "芝公園").find("1050011"), std::string::npos);
    // The rows differ in how the code relates to the address: a has the code of its town, b has
    // none, c names a town that kAreas lacks, d carries an office's own code, and e has a code
    // found in neither list.
    const std::string list =
        "名前,住所,郵便番号\r\n"
        "a,東京都港区芝公園1-2,1050011\r\nb,港区芝浦3丁目,\r\nc,東京都千代田区丸の内,1000004\r\n"
        "d,千代田区大手町２丁目３－４,1008791\r\ne,東京都港区芝5-1,1050000\r\n";
    EXPECT_EQ(CheckAll(*read.placer, list), CheckAll(*made.placer, list));
    // Areas by code come from the saved code order as well.
    EXPECT_EQ(read.index->Areas()->CodeAnswer("1050011"),
              made.index->Areas()->CodeAnswer("1050011"));
}

// Name queries answer from the offices of the index of both lists as from the offices alone: in
// the list's order, not the index's code order, and never by the readings the area list lends
// an office's address for the search of places.
TEST_F(SavedIndexTest, NameQueriesAnswerFromTheOfficesOwnTextsInListOrder) {
    ASSERT_TRUE(Open().written);
    const savedplaces::Places read = Open();
    ASSERT_TRUE(read.read);
    TStringList list;
    list.LoadFromFile(offices);
    // The reference: the same office list with no areas involved. Its answers are what the index
    // of both lists has to reproduce below.
    const OfficeNames alone(std::move(list));
    const OfficeNames both(read.index);
    ASSERT_EQ(both.Size(), alone.Size());
    // The expected codes are in list order. For 〒1, 1088790 comes before 1068790, which an answer
    // in code order would turn round. 1008791 appears three times because three offices share that
    // code.
    const struct {
        const char* query;
        std::vector<std::string> codes;
    } cases[] = {
        {"〒1", {"1008790", "1008791", "1008791", "1008791", "1088790", "1068790", "1638790"}},
        {"ぎんこう", {"0608791", "1008791"}},
        {"北海道 見本", {"0608790", "0608791", "0408790", "0708790"}},
        {"見本 大手町", {"1008791", "1008791", "1008791"}},
        {"ちよだく", {}},    // lent by the areas
        {"おおてまち", {}},  // lent by the areas
        {"みなとく 見本", {}},
        {"存在しない", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> codes;
        // Find gives office numbers, not texts. Comparing the codes behind them checks order and
        // duplicates separately from the formatted result, which is compared with the reference
        // just after.
        for (const uint32_t office : both.Find(ParseNameQuery(c.query))) {
            codes.push_back(Utf8(both.At(office).code));
        }
        EXPECT_EQ(codes, c.codes) << c.query;
        EXPECT_EQ(NameSearchResult(both, c.query), NameSearchResult(alone, c.query)) << c.query;
    }
    // What the name query leaves out is there for the search of places.
    EXPECT_NE(PlaceSearchResult(*read.index, "ちよだく").find("1008791"), std::string::npos);
    // The tabs on both sides tie the match to a whole column, so the digits cannot be found as
    // part of a longer text.
    EXPECT_NE(PlaceSearchResult(*read.index, "おおてまち").find("\t1008791\t"), std::string::npos);
    EXPECT_EQ(both.LineOf(2), 2);
    // Name results come in Shift_JIS, so the expected text is converted before comparing. The
    // place results above are searched with UTF-8 literals directly.
    EXPECT_EQ(NameSearchResult(both, "1008790"),
              Sjis("1008790\t東京都\t千代田区\t丸の内１丁目１－１　見本商事株式会社　本社"));
}

TEST_F(SavedIndexTest, AStaleDamagedOrForeignFileIsMadeAgain) {
    // Each case spoils one thing after a good index was saved. Where a list changed, the query has
    // a different answer from before, so an old index used by mistake would show. Where only the
    // index file was damaged, the query must still find its area.
    const struct {
        const char* what;
        std::function<void(SavedIndexTest&)> spoil;
        // The answer after the change, where the lists changed.
        const char* query;
        bool found;
    } cases[] = {
        {"area list changed by hand",
         [](SavedIndexTest& t) {
             WriteFile(t.areas,
                       kAreas + Area("13103", "1050022", "ミナトク", "カイガン", "港区", "海岸"));
         },
         "かいがん", true},
        {"office list changed by hand",
         [](SavedIndexTest& t) {
             // Keeps the first record with its line end and drops the rest, which takes away the
             // offices in 大手町 that the query looks for.
             std::string list = ReadFile(t.offices);
             WriteFile(t.offices, list.substr(0, list.find("\r\n") + 2));
         },
         "見本 大手町", false},
        {"a byte of the body flipped",
         [](SavedIndexTest& t) {
             std::string file = ReadFile(t.index);
             // Flips a single bit in the middle and leaves the length alone, so the file's size
             // cannot give the damage away.
             file[file.size() / 2] = static_cast<char>(file[file.size() / 2] ^ 0x20);
             WriteFile(t.index, file);
         },
         "しばこうえん", true},
        {"cut short",
         [](SavedIndexTest& t) {
             const std::string file = ReadFile(t.index);
             // The file has to be longer than 100 bytes: with a shorter one the subtraction would
             // wrap round and substr would return the whole file, leaving it undamaged.
             WriteFile(t.index, file.substr(0, file.size() - 100));
         },
         "しばこうえん", true},
        {"another version",
         [](SavedIndexTest& t) {
             std::string file = ReadFile(t.index);
             // Only this one byte changes. A file that already held 99 here would stay as it was,
             // be read back as good and fail the case.
             file[8] = 99;
             WriteFile(t.index, file);
         },
         "しばこうえん", true},
        {"not an index", [](SavedIndexTest& t) { WriteFile(t.index, "1050011,東京都\r\n"); },
         "しばこうえん", true},
        {"empty", [](SavedIndexTest& t) { WriteFile(t.index, ""); }, "しばこうえん", true},
    };
    for (const auto& c : cases) {
        // Undoes what the previous case did to the lists. The index is removed as well, so that
        // the Open below has to write a new one and each case starts from a good file.
        SetUp();
        ::unlink(index.c_str());
        ASSERT_TRUE(Open().written) << c.what;
        c.spoil(*this);
        const savedplaces::Places again = Open();
        EXPECT_FALSE(again.read) << c.what;
        EXPECT_TRUE(again.written) << c.what;
        const std::string answer = PlaceSearchResult(*again.index, c.query);
        // `found` is compared with the absence of the no-match text. For the shortened office list
        // it is false, so there the no-match answer is the right one.
        EXPECT_EQ(answer.find("該当なし") == std::string::npos, c.found) << c.what << answer;
        // Opening once more shows that the file made again is itself good: it is read this time,
        // and gives the answer of the index that was just made.
        const savedplaces::Places after = Open();
        EXPECT_TRUE(after.read) << c.what;
        EXPECT_EQ(PlaceSearchResult(*after.index, c.query), answer) << c.what;
    }
}

// A lookup by code reads the area list's part of the file, which hangs on that list alone.
TEST_F(SavedIndexTest, TheAreaPartIsTakenOnlyForTheListItWasMadeFrom) {
    ASSERT_TRUE(Open().written);
    // Mirrors a lookup by code: try the area part of the file, and index the list in memory if
    // that is refused. `fromFile` tells the caller which way was taken, since the answer alone
    // would not.
    const auto lookup = [this](bool& fromFile) {
        AreaListOpening opening = OpenAreaList(areas, false, true);
        EXPECT_EQ(opening.outcome, AreaListOpening::Outcome::opened);
        fromFile = placefile::ReadAreaIndex(index, *opening.list);
        if (!fromFile) opening.list->Index();
        // The two answers are joined by a bar. As long as 1050012 is not in the list, the text
        // ends right after the bar.
        return opening.list->CodeAnswer("1050011") + "|" + opening.list->CodeAnswer("1050012");
    };
    bool fromFile = false;
    const std::string answer = lookup(fromFile);
    EXPECT_TRUE(fromFile);
    EXPECT_EQ(answer, "1050011\t東京都\t港区\t芝公園\tシバコウエン|");

    // Emptying the office list makes the file stale as a whole, yet its area part must still be
    // accepted.
    WriteFile(offices, "");
    EXPECT_EQ(lookup(fromFile), answer);
    EXPECT_TRUE(fromFile) << "the office list is no part of it";

    // The new record goes in front, so the others all move. Positions saved for the old list would
    // now point at the wrong records.
    WriteFile(areas, Area("13103", "1050012", "ミナトク", "シバコウエンニシ", "港区", "芝公園西") +
                         kAreas);
    EXPECT_EQ(lookup(fromFile), answer + "1050012\t東京都\t港区\t芝公園西\tシバコウエンニシ");
    EXPECT_FALSE(fromFile);

    ::unlink(index.c_str());
    // With no file at all the lookup gives the same answer by indexing the list, so the file is a
    // shortcut and not a requirement.
    EXPECT_EQ(lookup(fromFile), answer + "1050012\t東京都\t港区\t芝公園西\tシバコウエンニシ");
    EXPECT_FALSE(fromFile);
}

TEST_F(SavedIndexTest, ALinkAtItsNameIsReplacedNotFollowed) {
    ASSERT_TRUE(Open().written);
    const std::string saved = ReadFile(index);
    const std::string target = dir.path() + "/elsewhere";
    // The link's target is a byte-for-byte copy of a good index made from these very lists. If it
    // is not read, that can only be because of the link, not because of its contents.
    WriteFile(target, saved);
    ASSERT_EQ(::unlink(index.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), index.c_str()), 0);
    // A link to a good index is not read through, and what it leads to is left alone.
    const savedplaces::Places again = Open();
    EXPECT_FALSE(again.read);
    EXPECT_TRUE(again.written);
    EXPECT_EQ(ReadFile(target), saved);
    struct stat st {};
    // lstat looks at the name itself. stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(::lstat(index.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(Open().read);
}

// The tool makes the file at its first search and uses it from then on; a list changed by hand
// is noticed.
class SavedIndexToolTest : public SampleToolTest {
  protected:
    // The saved index's inode in the program's data folder: a file made again has a new one.
    ino_t IndexInode() const {
        struct stat st {};
        // If the file is missing, this reports a failure and the zeroed struct makes the result 0.
        EXPECT_EQ(::stat((dir.path() + "/data/places.idx").c_str(), &st), 0);
        return st.st_ino;
    }
};

TEST_F(SavedIndexToolTest, SearchMakesTheFileOnceAndNoticesAListChangedByHand) {
    const std::string data = dir.path() + "/data";
    WriteFile(data + "/utf_ken_all.csv", kAreas);
    const ToolRun first = Query("search しばこうえん");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "地域\t1050011\t東京都\t港区\t芝公園\n");
    const ino_t made = IndexInode();
    // The same output alone could also come from making the index anew; the unchanged inode is
    // what shows that the file was kept.
    const ToolRun second = Query("search しばこうえん");
    EXPECT_EQ(second.out, first.out);
    const ino_t kept = IndexInode();
    EXPECT_EQ(kept, made) << "read, not made again";

    // The added reading シバコウエンニシ begins with the reading searched for, so the same query must now
    // give two lines. An old index would still give one.
    WriteFile(data + "/utf_ken_all.csv", kAreas + Area("13103", "1050012", "ミナトク",
                                                       "シバコウエンニシ", "港区", "芝公園西"));
    const ToolRun changed = Query("search しばこうえん");
    EXPECT_EQ(changed.out,
              "地域\t1050011\t東京都\t港区\t芝公園\n地域\t1050012\t東京都\t港区\t芝公園西\n");
    const ino_t remade = IndexInode();
    EXPECT_NE(remade, made);
}

TEST_F(SavedIndexToolTest, AnAreaLookupAnswersTheSameWithTheFileAndAfterAChangeByHand) {
    const std::string data = dir.path() + "/data";
    WriteFile(data + "/utf_ken_all.csv", kAreas);
    // Asked before any search has made the index file, so this answer comes from the area list
    // alone and serves as the reference for the later lookups.
    const ToolRun alone = Query("area 1050011");
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, "1050011\t東京都\t港区\t芝公園\tシバコウエン\n");
    ASSERT_EQ(Query("search しばこうえん").status, 0);
    EXPECT_EQ(Query("area 1050011").out, alone.out);
    // A record put before it by hand moves every record: the file's places are not used.
    WriteFile(
        data + "/utf_ken_all.csv",
        Area("13103", "1050011", "ミナトク", "シバコウエンニシ", "港区", "芝公園西") + kAreas);
    // Both records now have the code 1050011 and are given in list order, the one put in front
    // first.
    EXPECT_EQ(Query("area 1050011").out,
              "1050011\t東京都\t港区\t芝公園西\tシバコウエンニシ\n" + alone.out);
}

// A search that reads as an address takes the check's tables from the file too, and answers
// as when they were just made.
TEST_F(SavedIndexToolTest, AnAddressSearchAnswersTheSameFromTheFile) {
    const std::string data = dir.path() + "/data";
    WriteFile(data + "/utf_ken_all.csv", kAreas);
    // The query goes on past the town with 4丁目, which no area record contains, so it has to be
    // taken as an address to find 芝公園.
    const std::string query = "search 東京都港区芝公園4丁目";
    const ToolRun made = Query(query);
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "地域\t1050011\t東京都\t港区\t芝公園\n");
    const ino_t first = IndexInode();
    const ToolRun read = Query(query);
    EXPECT_EQ(read.out, made.out);
    const ino_t second = IndexInode();
    EXPECT_EQ(second, first) << "read, not made again";
}

// Japan Post's lists: every query of the search benchmark and every row of the check benchmark
// answer the same from the file as from an index just made.
class SavedIndexNationalTest : public ::testing::Test {
  protected:
    // Held once for the whole suite. Members are destroyed in reverse order, so both opened
    // indexes are gone before the temporary folder is removed.
    struct Shared {
        std::vector<std::string> records;
        testing_support::TempDir dir;
        savedplaces::Places made, read;
    };
    // An early return leaves `lists` null, and SetUp then skips each test. The pointer is set only
    // at the very end, so a half-finished state is never seen by a test.
    static void SetUpTestSuite() {
        const std::string data = SORVINDA_NATIONAL_DATA_DIR;
        listimport::ListInput input;
        listimport::Refusal refusal;
        if (!listimport::ReadInput(data + "/utf_ken_all-2026-03.zip", input, refusal)) return;
        auto shared = std::make_unique<Shared>();
        areacodec::Error error;
        if (!areacodec::Read(input.bytes, shared->records, error)) return;
        const std::string areas = shared->dir.path() + "/utf_ken_all.csv";
        // The views point into `shared->records`, which stays in place during the call. The list
        // is written out to the temporary folder because the index is saved beside it.
        WriteFile(areas, areacodec::WriteList(std::vector<std::string_view>(
                             shared->records.begin(), shared->records.end())));
        const auto open = [&] {
            savedplaces::Request request;
            request.offices.LoadFromFile(data + "/JIGYOSYO-2020.CSV");
            request.areas = OpenAreaList(areas, false).list;
            request.indexFile = placefile::PathBeside(areas);
            request.wantPlacer = true;
            return savedplaces::Open(std::move(request));
        };
        // The order matters: the first call finds no index and writes one, and the second reads
        // that file. SetUp asserts both, so the comparisons really are between a new index and a
        // saved one.
        shared->made = open();
        shared->read = open();
        lists = std::move(shared);
    }
    // Releases the indexes and the temporary folder when the suite ends instead of at program
    // exit.
    static void TearDownTestSuite() { lists.reset(); }
    void SetUp() override {
        if (lists == nullptr) GTEST_SKIP() << "no national lists in " SORVINDA_NATIONAL_DATA_DIR;
        ASSERT_TRUE(lists->made.written) << lists->made.writeError;
        ASSERT_TRUE(lists->read.read);
    }
    static std::unique_ptr<Shared> lists;
};
std::unique_ptr<SavedIndexNationalTest::Shared> SavedIndexNationalTest::lists;

TEST_F(SavedIndexNationalTest, EverySearchOfTheBenchmarkAnswersTheSame) {
    const std::vector<std::string> queries = {"かまがや",
                                              "芝公園",
                                              "しばこうえん",
                                              "霞が関",
                                              "東京都千代田区",
                                              "〒105-0011",
                                              "100",
                                              "1",
                                              "丁目",
                                              "ちょうめ",
                                              "銀行",
                                              "あ",
                                              "大阪市北区",
                                              "ビル",
                                              "札幌",
                                              "ｶﾅｻﾞﾜ",
                                              "株式会社",
                                              "町",
                                              "東京都 港区 しば",
                                              "北海道 札幌 にし",
                                              "大阪 ビル 階",
                                              "かまがや 千葉 市",
                                              "京都 上京区 町",
                                              "銀行 本店 100",
                                              "ちょうめ 東 県",
                                              "〒530 大阪 ビル",
                                              "神奈川 横浜 こうえん",
                                              "福岡 はかた 丁目",
                                              "株式会社 東京 支店",
                                              "あ い う"};
    for (const std::string& query : queries) {
        EXPECT_EQ(PlaceSearchResult(*lists->read.index, query),
                  PlaceSearchResult(*lists->made.index, query))
            << query;
    }
}

TEST_F(SavedIndexNationalTest, EveryRowOfTheCheckBenchmarkAnswersTheSame) {
    // CheckAll returns the complete output as one text, so a difference in a single row, or in the
    // order of rows, is enough to fail.
    const std::string list = address_list_maker::MakeList(lists->records, 100000);
    EXPECT_EQ(CheckAll(*lists->read.placer, list), CheckAll(*lists->made.placer, list));
}

// What a name query gave before the index of both lists served it: a plain scan of the office
// list, every term in the name, the reading or the address and every prefix on the code.
TEST_F(SavedIndexNationalTest, NameQueriesAnswerAsAPlainScanOfTheOfficeList) {
    // The first four texts are what a query is matched against; `shown` keeps the fields as they
    // are printed. Matching on normalised text must not alter the output.
    struct Office {
        std::string code, name, reading, address;  // normalised UTF-8, the code as is
        OfficeFields shown;
    };
    TStringList list;
    list.LoadFromFile(std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV");
    std::vector<Office> scanned;
    officecodec::LineSplitter splitter;
    officecodec::FieldViews f;
    for (size_t i = 0; i < static_cast<size_t>(list.Count()); ++i) {
        // Lines that cannot be split are left out. The size check further down requires the index
        // to have left out the same number.
        if (!splitter.Split(list[i], f)) continue;
        using namespace officecodec;
        const auto normal = [](std::string_view ansi) { return NormaliseSearchText(Utf8(ansi)); };
        // The four address parts are joined without a separator, so a term may run across them:
        // 東京都千代田区 matches although prefecture and city are separate fields.
        scanned.push_back({std::string(f[kCode]), normal(f[kName]), normal(f[kReading]),
                           normal(std::string(f[kPrefecture]) + std::string(f[kCity]) +
                                  std::string(f[kTown]) + std::string(f[kBlock])),
                           OfficeFields::Of(f)});
    }
    const auto scan = [&scanned](std::string_view typed) {
        const NameQuery query = ParseNameQuery(typed);
        AnsiString out;
        for (const Office& o : scanned) {
            // Starts as false for an empty query. Otherwise both loops would have nothing to
            // refuse and each office would match.
            bool all = !query.Empty();
            for (const std::string& p : query.codePrefixes) all = all && o.code.starts_with(p);
            // Each term may be found in a different field, but all of them must be found in the
            // same office: ちよだく 銀行 needs both.
            for (const std::string& t : query.texts) {
                all = all && (o.name.find(t) != std::string::npos ||
                              o.reading.find(t) != std::string::npos ||
                              o.address.find(t) != std::string::npos);
            }
            if (!all) continue;
            // The separator goes before each line but the first, so the result has no line end
            // after the last office.
            if (!out.empty()) out += "\r\n";
            out += o.shown.code + "\t" + o.shown.prefecture + "\t" + o.shown.city + "\t" +
                   o.shown.Entry();
        }
        return out.empty() ? SearchProgram::NoMatch() : out;
    };
    const OfficeNames names(lists->read.index);
    ASSERT_EQ(names.Size(), scanned.size());
    // The benchmark's queries, and what only the index of both lists could get wrong.
    std::vector<std::string> queries = {"ちよだく",   "おおてまち", "しばこうえん",
                                        "かまがや",   "㈱髙島屋",   "ちよだく 銀行",
                                        "存在しない", "",           "12345678"};
    queries.insert(queries.end(), name_queries::kOneTerm.begin(), name_queries::kOneTerm.end());
    queries.insert(queries.end(), name_queries::kThreeTerms.begin(),
                   name_queries::kThreeTerms.end());
    // The fixed queries include an empty one, a word that is not there and eight digits, one more
    // than a postal code has; the benchmark's own queries follow them.
    for (const std::string& query : queries) {
        EXPECT_EQ(NameSearchResult(names, query), scan(query)) << query;
    }
    // The readings the areas lend are in the index, for the search of places only.
    EXPECT_NE(PlaceSearchResult(*lists->read.index, "ちよだく").find(PlaceIndex::kOfficeKind),
              std::string::npos);
}

// The placer made from the lists beside the index is the one the index itself gives: the same
// offices in the same order.
TEST_F(SavedIndexNationalTest, ThePlacerMadeBesideTheIndexIsTheOneMadeFromIt) {
    // Compared with == inside EXPECT_TRUE, so a failure does not print two national-size tables.
    EXPECT_TRUE(addresscheck::MakePlacer(*lists->made.index).Saved() ==
                lists->made.placer->Saved());
}

TEST_F(SavedIndexNationalTest, TheFileIsAtMostTwiceTheSources) {
    const std::string areas = lists->dir.path() + "/utf_ken_all.csv";
    // Both sizes are in bytes of the lists as text. With 10 MB of lists, for example, the index
    // may take up to 20 MB.
    const double sources =
        double(ReadFile(std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV").size() +
               ReadFile(areas).size());
    EXPECT_LE(double(ReadFile(placefile::PathBeside(areas)).size()), 2.0 * sources);
}

}  // namespace
