/*
 * Holds two constant tables of page texts, one per language, and the logic that picks between
 * them. A request's cookie and Accept-Language strings go into chooseLanguage, which yields a
 * Language, and textsFor turns that into a reference to the matching table. Both the cookie and
 * the header tags are matched through languageFromCode, so the codes it accepts have to agree with
 * the code string that opens each table. Japanese is the fallback throughout. Nothing here changes
 * after start-up, so calls share no mutable state.
 */
#include "tools/rankd/texts.h"

#include <cstdlib>
#include <string>

namespace zev::rankd {
namespace {

// The strings are matched to the fields of Texts by position alone, and nearly all fields have the
// same type, so the compiler won't notice two swapped entries. Adjacent literals without a comma
// join into one text: a comma lost between two entries shifts every later one up a field and
// leaves the last field null. A new field needs its string at the same place in both tables.
const Texts JAPANESE = {
    "ja",
    "Zevra高得点番付",
    "ホーム",
    "高得点番付表",
    "番付登録",
    "言語",
    "Zevra高得点番付 — 記録はリプレイをサーバーで再生して確かめてから載ります。",

    "Zevra高得点番付へようこそ",
    "<p>Zevraは縦スクロールのアーケードシューティングゲームです。15人のキャラクターから1人を選び、"
    "ステージ（区）を進みながら得点を重ねます。タイトル画面で隠しコマンドを入れると、敵の手ごわい"
    "隠しモードで遊べます。番付表では隠しモードの記録に「枢」が付きます。</p>",
    "パスワードの入手と登録",
    {"<strong>ゲームを遊ぶ。</strong>最高得点はハイスコアファイルに記録されます。",
     "<strong>zevrankを起動する。</strong>最高得点の記録と、16文字の番付登録用パスワード"
     "（例：<code>48W6-8Y2V-8MLH-7ZZN</code>）が表示されます。",
     "<strong>登録する。</strong>zevrankの「番付登録フォームを開く」を押すか、番付登録のページに"
     "パスワードを入力し、名前とその記録のリプレイファイル（zevrankに名前が出ます）を付けて送ります。"
     "サーバーがリプレイをゲームと同じコードで再生し、同じ記録になれば「高得点番付表」に載ります。"},
    "リンク",

    "番付登録",
    "パスワード",
    "zevrankに表示された16文字のパスワードを入力してください。",
    "確認する",
    "パスワードの記録",
    "キャラクター",
    "到達区",
    "得点",
    "記録",
    "（隠しモード）",
    "名前",
    "1〜16文字。番付表に表示されます。",
    "番付に登録する",

    "これは番付登録用のパスワードではありません。パスワードは数字（1〜9）と英字（I、O、Qを除く）の"
    "16文字で、4文字ずつ「-」で区切られています。",
    "このパスワードは読み取れません。入力を間違えたか、このサイト用に作られたパスワードではありません。"
    "zevrankに表示されたとおりに入力してください。",
    "このパスワードの記録はゲームでは出せない値です。",
    "入力されたパスワード：",
    "名前を入力してください。",
    "名前は16文字までです。",
    "名前に制御文字は使えません。",
    "名前の文字コードが正しくありません（UTF-8）。",
    "名前に文字の向きを変える制御文字は使えません。",
    "名前には目に見える文字を一つ以上入れてください。",
    "フォームの有効期限が切れたか、このサイトのフォームから送信されていません。もう一度送信してください。",
    "番付に登録しました",
    "あなたの記録は{place}位です。",
    "登録済みです",
    "このパスワードは既に番付に登録されています（名前：{name}、登録日：{date}、{place}位）。",
    "番付表で見る",

    "高得点番付表",
    "順位",
    "名前",
    "キャラクター",
    "区",
    "得点",
    "登録日",
    "キャラクター",
    "モード",
    "すべて",
    "通常",
    "枢（隠し）",
    "絞り込む",
    "まだ記録がありません。",
    "{total}件中 {first}〜{last}位",
    "前へ",
    "次へ",

    "ページが見つかりません",
    "このページはありません。",
    "アクセスが多すぎます",
    "短い間にアクセスが多すぎます。しばらく待ってからもう一度お試しください。",
    "データが大きすぎます",
    "送信されたデータが大きすぎます。",
    "リクエストが正しくありません",
    "ただいま番付を利用できません",
    "番付のデータベースに接続できません。しばらくしてからもう一度お試しください。",
    "エラー",
};

// Placeholders may stand in a different order than in the Japanese table: the row count reads
// "{first} to {last} of {total}" here but starts with {total} there. They therefore have to be
// filled by name, not by order of appearance.
const Texts ENGLISH = {
    "en",
    "Zevra high score ranking",
    "Home",
    "Ranking",
    "Enter a record",
    "Language",
    "Zevra high score ranking — a record counts once the server has played its replay again.",

    "Welcome to the Zevra high score ranking",
    "<p>Zevra is a vertically scrolling arcade shooter. Pick one of fifteen characters and fight "
    "your way through the stages for points. A secret code on the title screen starts the harder "
    "hidden mode; the ranking marks its records with 枢.</p>",
    "Getting your password and entering it",
    {"<strong>Play the game.</strong> Your best score is kept in the high score file.",
     "<strong>Start zevrank.</strong> It shows the record of your best score and its 16-symbol "
     "ranking password (for example <code>48W6-8Y2V-8MLH-7ZZN</code>).",
     "<strong>Enter it.</strong> Press zevrank's entry form button, or type the password on the "
     "entry page, give your name and the replay of that game (zevrank names its file) and send it. "
     "The server plays the replay again with the game's own code; when it ends with the same record, "
     "the record appears in the ranking."},
    "Links",

    "Enter a record",
    "Password",
    "The 16-symbol password zevrank shows.",
    "Check",
    "The record of this password",
    "Character",
    "Stage",
    "Score",
    "Record",
    " (hidden mode)",
    "Name",
    "1 to 16 characters, shown in the ranking.",
    "Enter into the ranking",

    "This is not a ranking password. A password has 16 symbols, digits 1 to 9 and letters "
    "except I, O and Q, in four groups of four joined by \"-\".",
    "This password does not decode: it is mistyped, or it was not made for this site. Type it "
    "exactly as zevrank shows it.",
    "This password carries a record the game cannot make.",
    "The password you sent:",
    "Please enter a name.",
    "A name has at most 16 characters.",
    "A name cannot contain control characters.",
    "The name is not valid UTF-8 text.",
    "A name cannot contain characters that change the direction of text.",
    "A name needs at least one visible character.",
    "The form has expired or was not sent from this site. Please send it again.",
    "Your record is in the ranking",
    "You are in place {place}.",
    "Already in the ranking",
    "This password is already in the ranking (as {name}, entered {date}, place {place}).",
    "See it in the ranking",

    "High score ranking",
    "Place",
    "Name",
    "Character",
    "Stage",
    "Score",
    "Entered",
    "Character",
    "Mode",
    "All",
    "Normal",
    "枢 (hidden)",
    "Filter",
    "No records yet.",
    "{first} to {last} of {total}",
    "Previous",
    "Next",

    "Page not found",
    "There is no such page.",
    "Too many requests",
    "Too many requests in a short time. Please wait a moment and try again.",
    "Request too large",
    "The request is too large.",
    "Bad request",
    "The ranking is unavailable",
    "The ranking's database cannot be reached. Please try again later.",
    "Error",
};

}  // namespace

// The reference points to a constant with static lifetime, so callers may keep it. Any value other
// than ENGLISH gets the Japanese table.
const Texts& textsFor(Language language) {
  return language == Language::ENGLISH ? ENGLISH : JAPANESE;
}

// The match is exact and case-sensitive, so "EN" or "en-GB" fails unless the caller reduces it
// first. On failure out keeps its old value, which chooseLanguage relies on for its default.
bool languageFromCode(std::string_view code, Language& out) {
  if (code == "ja") {
    out = Language::JAPANESE;
    return true;
  }
  if (code == "en") {
    out = Language::ENGLISH;
    return true;
  }
  return false;
}

Language chooseLanguage(std::string_view cookieValue, std::string_view acceptLanguage) {
  Language chosen = Language::JAPANESE;
  // A recognised cookie ends the search before the header is looked at. An empty or unknown value
  // leaves chosen at Japanese.
  if (languageFromCode(cookieValue, chosen)) return chosen;
  // "en-GB,en;q=0.8,ja;q=0.5": the highest quality wins, the earlier one on a tie.
  double best = 0;
  while (!acceptLanguage.empty()) {
    size_t comma = acceptLanguage.find(',');
    std::string_view item = acceptLanguage.substr(0, comma);
    // The rest of the list is stored before the item is examined, so each continue below still
    // moves on. Without a comma the rest becomes empty and this is the last round.
    acceptLanguage = comma == std::string_view::npos ? "" : acceptLanguage.substr(comma + 1);
    size_t semicolon = item.find(';');
    std::string_view tag = item.substr(0, semicolon);
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    // An item without a parameter, such as "en-GB", counts with full quality.
    double quality = 1;
    if (semicolon != std::string_view::npos) {
      std::string_view parameter = item.substr(semicolon + 1);
      while (!parameter.empty() && parameter.front() == ' ') parameter.remove_prefix(1);
      // rfind with position 0 tests only the start of the parameter. An item whose first parameter
      // isn't "q=" is dropped whole.
      if (parameter.rfind("q=", 0) != 0) continue;
      // strtod needs a terminated string, which a string_view doesn't promise, hence the copy. It
      // is capped at eight characters.
      std::string number(parameter.substr(2, 8));
      char* end = nullptr;
      quality = std::strtod(number.c_str(), &end);
      // No digits at all leaves end at the start. The negated range test also rejects NaN, which
      // strtod can parse and which fails both comparisons.
      if (end == number.c_str() || !(quality >= 0 && quality <= 1)) continue;
    }
    std::string_view primary = tag.substr(0, tag.find('-'));
    // Left unset here; it is read only after languageFromCode has returned true.
    Language language;
    std::string lower;
    for (char c : primary) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // With "fr,en;q=0.8,ja;q=0.5", fr is unknown and leaves best at 0, en raises it to 0.8, and ja
    // at 0.5 doesn't beat that, so English is chosen. As best starts at 0 and the comparison is
    // strict, a language sent with q=0 is never picked here.
    if (languageFromCode(lower, language) && quality > best) {
      best = quality;
      chosen = language;
    }
  }
  return chosen;
}

}  // namespace zev::rankd
