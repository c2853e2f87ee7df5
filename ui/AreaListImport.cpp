/*
 * Turns the picked files into a plan for the new area list, shows its summary and writes the list
 * only once the user agrees. Each return before the write leaves the list untouched. False covers
 * a cancel, a refusal and an unchanged list as well as an error, so a caller can't read it as
 * failure alone.
 */
#include "ui/AreaListImport.h"

#include "data/area/AreaImport.h"
#include "platform/MessageBox.h"
#include "platform/SafeReplace.h"

bool ImportAreaFiles(QWidget* owner, const std::vector<std::string>& paths,
                     const std::string& areaList) {
    // Returns false so that a failing step can tell the user and leave in one statement.
    const auto error = [owner](const std::string& text) {
        platform::MessageBoxA(owner, text, "エラー", platform::MB_OK | platform::MB_ICONERROR);
        return false;
    };
    if (areaList.empty()) {
        return error("地域の一覧を置く場所がありません（ホームフォルダーが見つかりません）。");
    }
    std::vector<std::string> files = paths;
    if (files.size() == 2) {
        int added = areaimport::AddedIndex(files[0], files[1]);
        // A negative index means the files don't settle which one holds the additions, so the user
        // decides.
        if (added < 0) {
            const std::string question = "追加されたデータ：" + files[0] + "\n削除されたデータ：" +
                                         files[1] +
                                         "\n\nこの組み合わせで読み込みますか？\n「いいえ」を選ぶと"
                                         "逆の組み合わせで読み込みます。";
            switch (platform::MessageBoxA(owner, question, "確認",
                                          platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION)) {
                case platform::IDYES:
                    added = 0;
                    break;
                case platform::IDNO:
                    added = 1;
                    break;
                // Any answer but yes or no ends the import before a plan is made.
                default:
                    return false;
            }
        }
        // The plan takes the added file first: for {a, b} with added = 1 it gets {b, a}.
        if (added == 1) std::swap(files[0], files[1]);
    }
    areacodec::Plan plan;
    areaimport::Refusal refusal;
    if (!areaimport::Plan(files, areaList, plan, refusal)) {
        return error("地域の郵便番号データを読み込めませんでした。\n\n" + refusal.ja +
                     "\n\n現在のデータは変更していません。");
    }
    // Comes before the question, so nobody is asked to confirm a replacement that changes nothing.
    if (plan.unchanged) {
        platform::MessageBoxA(
            owner,
            areacodec::SummaryJa(plan.summary) +
                "\n\n地域の郵便番号データは変わりません。何も書き換えていません。",
            "情報", platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    if (platform::MessageBoxA(owner,
                              areacodec::SummaryJa(plan.summary) +
                                  "\n\nこの内容で地域の郵便番号データを置き換えますか？",
                              "確認",
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
        return false;
    }
    std::string failure;
    if (!platform::ReplaceFile(areaList, plan.list, failure)) {
        return error("地域の郵便番号データを書き込めませんでした（" + failure +
                     "）。\n現在のデータは変更していません。");
    }
    platform::MessageBoxA(owner, "地域の郵便番号データを読み込みました。", "情報",
                          platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
}
