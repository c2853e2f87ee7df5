#pragma once

// The name benchmark's queries; the tests ask the same of the saved index.
#include <string>
#include <vector>

namespace name_queries {

// Narrow and broad, names, readings typed as users type them, addresses and codes.
inline const std::vector<std::string> kOneTerm = {
    "日本経済新聞社",
    "新聞",
    "株式会社",
    "しんぶんしゃ",
    "ｶﾌﾞｼｷｶﾞｲｼﾔ",
    "東京都千代田区",
    "〒100-8321",
    "530",
    "1",
    "ぎんこう",
    "病院",
    "ＮＴＴ",
    "ー",
    "あ",
    "大阪市北区",
    "丁目",
    "支店",
    "株",
};
inline const std::vector<std::string> kThreeTerms = {
    "株式会社 東京都 支店", "新聞 しゃ 大阪", "銀行 本店 100",   "かぶしき 株式会社 都",
    "日本 経済 新聞",       "病院 医療 法人", "〒530 大阪 ビル", "丁目 支店 株",
    "ｼﾔ 会社 県",           "郵便 局 本",     "学校 大学 東京",  "ほけん 生命 支社",
};

}  // namespace name_queries
