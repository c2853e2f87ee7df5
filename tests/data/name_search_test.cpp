// The search by name, reading, address or code prefix: the normal form, the query terms, the
// index over a small list made here, and the whole national list against a plain scan.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/office/CommaText.h"
#include "data/office/SearchProgram.h"
#include "data/office/TStringList.h"
#include "data/search/NameSearch.h"
#include "data/search/OfficeNames.h"
#include "test_support.h"

using testing_support::ReadFile;
using testing_support::Sjis;
using testing_support::Utf8;

namespace {

TEST(NameSearchNormalise, EachStepOnItsOwnAndTogether) {
    const struct {
        const char* in;
        const char* out;
        const char* why;
    } cases[] = {
        {"ＡＢＣ１２３", "abc123", "full-width letters and digits become ASCII"},
        {"（見本）", "(見本)", "full-width parentheses become ASCII"},
        {"㍻", "平成", "compatibility characters are spelt out"},
        {"ｼﾝﾌﾞﾝｼﾔ", "しんぶんしや", "half-width katakana with voicing mark, then hiragana"},
        {"ﾊﾟﾋﾟ", "ぱぴ", "half-width semi-voiced marks join their kana"},
        {"カタカナ", "かたかな", "katakana become hiragana"},
        {"ヴァ", "ゔあ", "the whole katakana range moves, small ones grow"},
        {"ヵヶ", "かけ", "the last two katakana through their small hiragana"},
        {"ぁぃぅぇぉっゃゅょゎゕゖ", "あいうえおつやゆよわかけ", "every small kana"},
        {"ァィゥェォッャュョヮ", "あいうえおつやゆよわ", "small katakana"},
        {"しんぶんしゃ", "しんぶんしや", "small ya as the list writes it"},
        {"・ヽ", "・ヽ", "marks outside the kana letters stay"},
        {"Hello WORLD", "helloworld", "lower case, the blank goes"},
        {"Ｈｅｌｌｏ", "hello", "full width then lower case"},
        {"a\tb\u3000c d\r\ne\u00A0f", "abcdef", "every kind of white space goes"},
        {"日本経済新聞社", "日本経済新聞社", "kanji stay"},
        {"\xFF"
         "a",
         "\xEF\xBF\xBD"
         "a",
         "an ill-formed byte becomes U+FFFD"},
        {"", "", "nothing stays nothing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormaliseSearchText(c.in), c.out) << c.why;
    }
}

TEST(NameSearchNormalise, TheWaysJapaneseIsTypedFoldToOneForm) {
    const struct {
        const char* in;
        const char* out;
        const char* why;
    } cases[] = {
        // What an input method gives for "-", and every dash and minus.
        {"ー", "-", "the long-vowel mark"},
        {"ｰ", "-", "the half-width long-vowel mark"},
        {"‐‑‒–—―", "------", "hyphens and dashes"},
        {"−－-", "---", "minus signs and the hyphen-minus"},
        {"せンター", "せんた-", "a reading's long vowel as the list writes it"},
        {"〜~", "〜~", "wave dashes are no dashes"},
        // Company forms written short.
        {"㈱", "株式会社", "the one-character form"},
        {"(株)", "株式会社", "in ASCII brackets"},
        {"（株）", "株式会社", "in full-width brackets"},
        {"伊藤忠商事(株)", "伊藤忠商事株式会社", "after the name"},
        {"㈲見本", "有限会社見本", "limited company"},
        {"(名)(資)(同)", "合名会社合資会社合同会社", "partnerships and the LLC"},
        {"㈶㈳", "財団法人社団法人", "foundations and associations"},
        {"(株式)", "(株式)", "other words in brackets stay"},
        // Extension kanji of Windows Shift-JIS with a common form.
        {"髙島屋", "高島屋", "髙 as 高"},
        {"﨑", "崎", "a compatibility ideograph NFKC keeps"},
        {"德", "徳", "德 as 徳"},
        {"高崎徳", "高崎徳", "common forms stay"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormaliseSearchText(c.in), c.out) << c.why;
    }
    for (const char32_t dash : {U'-', U'ー', U'ｰ', U'‐', U'―', U'−', U'－'}) {
        EXPECT_TRUE(IsDashLike(dash)) << static_cast<uint32_t>(dash);
    }
    for (const char32_t other : {U'〜', U'_', U'・', U'─', U'\uFF71', U'\u2016'}) {
        EXPECT_FALSE(IsDashLike(other)) << static_cast<uint32_t>(other);
    }
}

TEST(NameSearchQuery, TermsCodesAndEmptyQueries) {
    const struct {
        const char* query;
        std::vector<std::string> codes;
        std::vector<std::string> texts;
    } cases[] = {
        {"〒100-8321", {"1008321"}, {}},
        {"１００－８３２１", {"1008321"}, {}},
        {"100", {"100"}, {}},
        {"〒 100", {"100"}, {"〒"}},  // the mark alone is no code
        {"-", {}, {"-"}},
        {"abc-1", {}, {"abc-1"}},
        {"日本　経済 新聞\tｼﾔ", {}, {"日本", "経済", "新聞", "しや"}},
        {"  新聞   100-  ", {"100"}, {"新聞"}},
        {"", {}, {}},
        {"   ", {}, {}},
        {"\u3000\t \u3000", {}, {}},
        // Codes typed with the long-vowel mark or another dash.
        {"１００ー８７９１", {"1008791"}, {}},
        {"100‐8791", {"1008791"}, {}},
        {"100―8791", {"1008791"}, {}},
        {"100−8791", {"1008791"}, {}},
        {"〒１００ｰ", {"100"}, {}},
        // Company words are terms of their own.
        {"株式会社伊藤忠商事", {}, {"株式会社", "伊藤忠商事"}},
        {"伊藤忠商事(株)", {}, {"伊藤忠商事", "株式会社"}},
        {"㈱", {}, {"株式会社"}},
        {"見本㈲本店", {}, {"見本", "有限会社", "本店"}},
        {"株式会社株式会社", {}, {"株式会社"}},
        {"財団法人見本 株式", {}, {"財団法人", "見本", "株式"}},
        // A term that finds nothing another does not is looked for once.
        {"あ あ　ア\tあ", {}, {"あ"}},
        {"い あいう あい う あいう", {}, {"あいう"}},
        {"本店 見本 本 店見", {}, {"本店", "見本", "店見"}},
        {"100 1008 10 100", {"1008"}, {}},
        {"〒060 〒100", {"060", "100"}, {}},
        {"株式会社見本 株式", {}, {"株式会社", "見本"}},
    };
    for (const auto& c : cases) {
        const NameQuery q = ParseNameQuery(c.query);
        EXPECT_EQ(q.codePrefixes, c.codes) << c.query;
        EXPECT_EQ(q.texts, c.texts) << c.query;
        EXPECT_EQ(q.Empty(), c.codes.empty() && c.texts.empty()) << c.query;
    }
}

TEST(NameSearchQuery, TextShiftJisCannotHoldIsABadQuery) {
    for (const char* bad : {"\xF0\x9F\x98\x80", "简体", "新聞 \xE2\x82\xAC", "\xFF\xFE"}) {
        EXPECT_THROW(ParseNameQuery(bad), BadNameQuery) << bad;
    }
    try {
        ParseNameQuery("新聞 简体");
        ADD_FAILURE() << "no error";
    } catch (const BadNameQuery& e) {
        EXPECT_EQ(e.Text(), "简体");
        EXPECT_NE(std::string(e.what()).find("Shift-JIS"), std::string::npos);
    }
}

// A list line with its own reading, fields quoted as the national list does.
std::string Line(const std::string& reading, const std::string& name, const std::string& pref,
                 const std::string& city, const std::string& town, const std::string& block,
                 const std::string& code) {
    std::string line = "13101,";
    for (const std::string& f : {reading, name, pref, city, town, block, code}) {
        AppendCommaField(line, Sjis(f));
        line += ',';
    }
    return line + "\"100  \",見本,0,0,0";
}

class NameSearchIndexTest : public ::testing::Test {
  protected:
    static TStringList SmallList() {
        std::string text;
        for (const std::string& line : {
                 Line("ﾆﾎﾝｹｲｻﾞｲｼﾝﾌﾞﾝｼﾔ", "株式会社　日本経済新聞社", "東京都", "千代田区", "大手町",
                      "１丁目３－７", "1008066"),
                 Line("ﾐﾎﾝｷﾞﾝｺｳ", "見本銀行　本店", "東京都", "千代田区", "丸の内", "１丁目",
                      "1008321"),
                 std::string("13101,too,few,fields"),
                 Line("ｼﾝﾌﾞﾝﾊｲﾀﾂ", "ＡＢＣ新聞販売", "大阪府", "大阪市北区", "梅田", "２丁目",
                      "5308321"),
                 Line("ｷﾖｳﾄﾞｳｸﾐｱｲ", "見本共同組合,本部", "北海道", "札幌市中央区", "北一条西",
                      "６丁目", "0608621"),
                 Line("ﾊﾟﾝﾔ", "パン屋ﾁｪｰﾝ", "福岡県", "福岡市", "天神", "", "8108799"),
             }) {
            text += line + "\r\n";
        }
        TStringList list;
        list.LoadFromBytes(text);
        return list;
    }

    std::vector<std::string> Codes(const std::string& query) {
        std::vector<std::string> codes;
        for (const uint32_t office : index.Find(ParseNameQuery(query))) {
            codes.push_back(index.At(office).code);
        }
        return codes;
    }

    OfficeNames index{SmallList()};
};

TEST_F(NameSearchIndexTest, EveryTermMustMatchTheNameReadingAddressOrCode) {
    const struct {
        const char* query;
        std::vector<std::string> codes;
    } cases[] = {
        {"新聞", {"1008066", "5308321"}},      // names, in list order
        {"日本経済新聞社", {"1008066"}},       // across the U+3000 of the name
        {"しんぶんしゃ", {"1008066"}},         // reading in hiragana with a small kana
        {"シンブン", {"1008066", "5308321"}},  // reading in katakana
        {"ｼﾝﾌﾞﾝ", {"1008066", "5308321"}},     // reading in half-width katakana
        {"都千代田区大手", {"1008066"}},       // address across prefecture, city and town
        {"丸の内１丁目", {"1008321"}},         // address across town and block
        {"丸の内1丁目", {"1008321"}},          // ASCII digit against full-width in the list
        {"abc", {"5308321"}},                  // name in full-width, query in lower case
        {"ちぇーん", {"8108799"}},             // half-width small kana in the name
        {"共同組合,本部", {"0608621"}},        // a quoted comma belongs to the name
        {"〒100", {"1008066", "1008321"}},     // code prefix
        {"〒100-8321", {"1008321"}},           // whole code with mark and hyphen
        {"8321", {}},                          // a code matches from its start only
        {"新聞 大阪", {"5308321"}},            // several terms, all must match
        {"新聞　〒100", {"1008066"}},          // a text term and a code term
        {"見本 東京都 千代田", {"1008321"}},   // three terms
        {"新聞 見本", {}},                     // each matches, never the same office
        {"本店ﾐﾎﾝ", {}},                       // no term spans two fields
        {"丁目3-7見本", {}},                   // nor runs on into the next office
        {"too", {}},                           // a line too short for an office
        {"存在しない", {}},
        {"", {}},
        {" \u3000 ", {}},
    };
    EXPECT_EQ(index.Size(), 5u);
    for (const auto& c : cases) {
        EXPECT_EQ(Codes(c.query), c.codes) << c.query;
    }
}

// Each form a user may type finds what the list's own form finds.
TEST(NameSearchFolding, EveryWayOfTypingFindsTheSameOffices) {
    std::string text;
    for (const std::string& line : {
             Line("ｲﾄｳﾁﾕｳｼﾖｳｼﾞ ｶﾌﾞｼｷｶﾞｲｼﾔ", "伊藤忠商事　株式会社", "東京都", "港区", "北青山",
                  "２丁目５－１", "1078077"),
             Line("ｲﾄｳﾁﾕｳｼﾖｳｼﾞ", "伊藤忠商事　大阪支社", "大阪府", "大阪市北区", "梅田",
                  "３丁目１－３", "5308448"),
             Line("ｶﾌﾞｼｷｶﾞｲｼﾔ ﾀｶｼﾏﾔ", "株式会社　髙島屋", "大阪府", "大阪市中央区", "難波",
                  "５丁目１－５", "5428510"),
             Line("ﾐﾎﾝｷﾞﾝｺｳ", "見本銀行　﨑本支店", "長崎県", "長崎市", "本町", "", "8508791"),
             Line("ﾎｹﾝｶﾝﾘｾﾝﾀ-", "保険管理センター", "東京都", "千代田区", "大手町", "", "1008791"),
             Line("ﾐﾎﾝﾕｳｹﾞﾝｶﾞｲｼﾔ", "見本　有限会社", "北海道", "函館市", "若松町", "", "0408795"),
         }) {
        text += line + "\r\n";
    }
    TStringList list;
    list.LoadFromBytes(text);
    const OfficeNames index(std::move(list));
    const auto codes = [&index](std::string_view query) {
        std::vector<std::string> found;
        for (const uint32_t office : index.Find(ParseNameQuery(query))) {
            found.push_back(index.At(office).code);
        }
        return found;
    };
    const struct {
        std::vector<const char*> typed;
        const char* listForm;
    } cases[] = {
        {{"１００ー８７９１", "100‐8791", "100―8791", "100−8791", "〒１００－８７９１"},
         "100-8791"},
        {{"ほけんかんりせんたー", "ホケンカンリセンター", "ﾎｹﾝｶﾝﾘｾﾝﾀｰ"}, "ほけんかんりせんた-"},
        {{"センタ－", "センタ—"}, "センター"},
        {{"株式会社伊藤忠商事", "㈱伊藤忠商事", "(株)伊藤忠商事", "伊藤忠商事(株)",
          "伊藤忠商事（株）"},
         "伊藤忠商事株式会社"},
        {{"㈱髙島屋", "髙島屋", "高島屋株式会社"}, "高島屋"},
        {{"﨑本", "見本銀行 﨑"}, "崎本"},
        {{"見本㈲", "(有)見本"}, "見本有限会社"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> expected = codes(c.listForm);
        EXPECT_FALSE(expected.empty()) << c.listForm;
        for (const char* typed : c.typed) EXPECT_EQ(codes(typed), expected) << typed;
    }
    // Split terms still must all match one office.
    EXPECT_EQ(codes("株式会社伊藤忠商事"), std::vector<std::string>{"1078077"});
    EXPECT_EQ(codes("伊藤忠商事"), (std::vector<std::string>{"1078077", "5308448"}));
    EXPECT_TRUE(codes("有限会社伊藤忠商事").empty());
    // Address numbers written another way are a later step.
    EXPECT_TRUE(codes("北青山2-5-1").empty());
}

TEST_F(NameSearchIndexTest, HitsGiveTheirFieldsAndTheToolLines) {
    const OfficeFields f = index.At(1);
    EXPECT_EQ(Utf8(f.code), "1008321");
    EXPECT_EQ(Utf8(f.prefecture), "東京都");
    EXPECT_EQ(Utf8(f.city), "千代田区");
    EXPECT_EQ(Utf8(f.townBlock), "丸の内１丁目");
    EXPECT_EQ(Utf8(f.name), "見本銀行　本店");
    EXPECT_EQ(Utf8(f.Entry()), "丸の内１丁目　見本銀行　本店");
    EXPECT_EQ(index.LineOf(3), 4);  // the short line before it is no office

    EXPECT_EQ(Utf8(NameSearchResult(index, "〒100")),
              "1008066\t東京都\t千代田区\t大手町１丁目３－７　株式会社　日本経済新聞社\r\n"
              "1008321\t東京都\t千代田区\t丸の内１丁目　見本銀行　本店");
    EXPECT_EQ(NameSearchResult(index, "存在しない"), SearchProgram::NoMatch());
    EXPECT_EQ(NameSearchResult(index, ""), SearchProgram::NoMatch());
    EXPECT_THROW(NameSearchResult(index, "简体"), BadNameQuery);
}

TEST(NameSearchIndex, AnEmptyListHasNoOffices) {
    const OfficeNames index{TStringList()};
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_TRUE(index.Find(ParseNameQuery("新聞")).empty());
    EXPECT_TRUE(index.Find(ParseNameQuery("100")).empty());
}

// The national list: for a fixed sample of offices, searches by a piece of the name, of the
// reading typed in hiragana with small kana, of the address and by a code prefix, checked
// against a plain scan of every line made here.
class NationalNameSearchTest : public ::testing::Test {
  protected:
    struct Office {
        std::string code, name, reading, address;  // normalised UTF-8, the code as is
    };

    static void SetUpTestSuite() {
        const std::string bytes =
            ReadFile(std::string(SORVINDA_NATIONAL_DATA_DIR) + "/JIGYOSYO-2020.CSV");
        if (bytes.empty()) return;
        TStringList list;
        list.LoadFromBytes(bytes);
        LineFields fields;
        for (int i = 0; i < list.Count(); ++i) {
            const std::string line = Utf8(list[static_cast<size_t>(i)]);
            fields.Reset(line);
            offices_.push_back(
                {std::string(fields[7]), NormaliseSearchText(fields[2]),
                 NormaliseSearchText(fields[1]),
                 NormaliseSearchText(std::string(fields[3]) + std::string(fields[4]) +
                                     std::string(fields[5]) + std::string(fields[6]))});
        }
        index_ = std::make_unique<OfficeNames>(std::move(list));
    }
    static void TearDownTestSuite() {
        index_.reset();
        offices_.clear();
    }
    void SetUp() override {
        if (index_ == nullptr) GTEST_SKIP() << "national list not found";
    }

    // Plain scan: every term against every office's three texts or its code.
    static std::vector<uint32_t> Reference(const std::vector<std::string>& texts,
                                           const std::string& codePrefix) {
        std::vector<uint32_t> hits;
        for (size_t o = 0; o < offices_.size(); ++o) {
            const Office& office = offices_[o];
            bool all = office.code.starts_with(codePrefix);
            for (const std::string& t : texts) {
                all = all && (office.name.find(t) != std::string::npos ||
                              office.reading.find(t) != std::string::npos ||
                              office.address.find(t) != std::string::npos);
            }
            if (all) hits.push_back(static_cast<uint32_t>(o));
        }
        return hits;
    }

    // Code points [from, from + count) of UTF-8 text.
    static std::string Piece(const std::string& s, size_t from, size_t count) {
        std::vector<size_t> starts;
        for (size_t i = 0; i < s.size(); ++i) {
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
        }
        starts.push_back(s.size());
        from = std::min(from, starts.size() - 1);
        const size_t to = std::min(from + count, starts.size() - 1);
        return s.substr(starts[from], starts[to] - starts[from]);
    }

    // As a user types a reading: つ, や, ゆ, よ small.
    static std::string WithSmallKana(std::string s) {
        for (const auto& [big, small] : std::vector<std::pair<std::string, std::string>>{
                 {"つ", "っ"}, {"や", "ゃ"}, {"ゆ", "ゅ"}, {"よ", "ょ"}}) {
            for (size_t at = s.find(big); at != std::string::npos; at = s.find(big, at + 1)) {
                s.replace(at, big.size(), small);
            }
        }
        return s;
    }

    static inline std::vector<Office> offices_;
    static inline std::unique_ptr<OfficeNames> index_;
};

TEST_F(NationalNameSearchTest, SampleOfficesFoundAsAPlainScanFindsThem) {
    ASSERT_EQ(index_->Size(), offices_.size());
    size_t smallKanaQueries = 0;
    for (size_t o = 0; o < offices_.size(); o += 997) {
        const Office& office = offices_[o];
        const std::string code = office.code;
        const std::string reading = Piece(office.reading, 2, 5);
        // As shown, not normalised: a user copies it from a letter.
        const std::string rawName = Piece(Utf8(index_->At(o).name), 1, 3);
        const struct {
            std::string query;
            std::vector<std::string> texts;
            std::string codePrefix;
        } cases[] = {
            {rawName, {NormaliseSearchText(rawName)}, ""},
            {WithSmallKana(reading), {reading}, ""},
            {Piece(office.address, 2, 6), {Piece(office.address, 2, 6)}, ""},
            {"〒" + code.substr(0, 3) + "-" + code.substr(3, 1), {}, code.substr(0, 4)},
            {Piece(office.name, 0, 2) + "　" + code.substr(0, 2) + " " +
                 Piece(office.address, 0, 3),
             {Piece(office.name, 0, 2), Piece(office.address, 0, 3)},
             code.substr(0, 2)},
        };
        for (const auto& c : cases) {
            const std::vector<uint32_t> hits = index_->Find(ParseNameQuery(c.query));
            EXPECT_EQ(hits, Reference(c.texts, c.codePrefix)) << "office " << o << ": " << c.query;
            EXPECT_TRUE(std::binary_search(hits.begin(), hits.end(), static_cast<uint32_t>(o)))
                << "office " << o << " not found by " << c.query;
        }
        if (WithSmallKana(reading) != reading) ++smallKanaQueries;
    }
    EXPECT_GT(smallKanaQueries, 0u) << "the sample never typed a small kana";
}

}  // namespace

namespace {

// The forms people type find on the national list what the list's own form finds.
TEST_F(NationalNameSearchTest, TypedFormsFindWhatTheListFormFinds) {
    const struct {
        const char* typed;
        const char* listForm;
    } cases[] = {
        {"髙島屋", "高島屋"},
        {"㈱伊藤忠商事", "伊藤忠商事株式会社"},
        {"(株)伊藤忠商事", "伊藤忠商事株式会社"},
        {"株式会社伊藤忠商事", "伊藤忠商事株式会社"},
        {"ほけんかんりせんたー", "ほけんかんりせんた-"},
        {"１００ー８７９１", "100-8791"},
        {"100‐8791", "100-8791"},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> expected = index_->Find(ParseNameQuery(c.listForm));
        EXPECT_FALSE(expected.empty()) << c.listForm;
        EXPECT_EQ(index_->Find(ParseNameQuery(c.typed)), expected) << c.typed;
    }
    EXPECT_GE(index_->Find(ParseNameQuery("高島屋")).size(), 18u);
}

}  // namespace
