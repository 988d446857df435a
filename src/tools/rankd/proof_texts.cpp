/*
 * Holds the site's words about replays and proofs in two parallel tables and picks from them by
 * language and by refusal code. A page first takes its table from proofTextsFor and reads the
 * fields directly; a refusal goes through refusalText, which maps the stored code to a field of
 * that same table. Both tables are constant and point to string literals, so the references and
 * pointers handed out stay valid for the whole run and may be shared by threads. Texts with a name
 * in braces are templates that the caller fills.
 */
#include "tools/rankd/proof_texts.h"

#include "tools/rankd/proof_rules.h"

namespace zev::rankd {
namespace {

// Designated initializers must follow the order of the members in ProofTexts, and a member left
// out would be a null pointer, so a new text goes into both tables at the same position. The names
// in braces must be spelled as the caller fills them: queuedText takes {ahead}, provenText takes
// {frames} and {place}. replayHintNamed brings its own HTML, so escaping the whole text would show
// the tags to the reader.
const ProofTexts JAPANESE = {
    .replayLabel = "リプレイファイル",
    .replayHint = "この記録を出したゲームのリプレイ（.zrp、{limit}バイトまで）。ゲームは遊んだゲームを"
                  "一つずつ、ユーザーフォルダの vaskel/replays に日時・得点・区の名前で残しています。",
    .replayHintNamed = "zevrankが見つけたこの記録のリプレイは <code>{file}</code> です（vaskel/replays の中、"
                       "{limit}バイトまで）。",
    .passwordOnlyHint = "リプレイなしで送ると、パスワードだけの記録として別の表に載ります。",
    .replayNeeded = "記録のリプレイファイルを付けてください。番付にはリプレイで確かめた記録だけが載ります。",
    .replayTooLarge = "リプレイファイルが大きすぎます（{limit}バイトまで）。",
    .sameReplay = "このリプレイは既に送られています。",
    .factoryRecord = "この記録（{record}）は、ゲームを入れたばかりの番付に最初から載っている記録です。"
                     "自分で遊んでこの記録を超えてから登録してください。",

    .queuedHeading = "リプレイの確認待ち",
    .queuedText = "あなたのリプレイの前に{ahead}件が確認を待っています。",
    .verifyingHeading = "リプレイを確認しています",
    .verifyingText = "サーバーがリプレイをゲームと同じコードで再生しています。",
    .refreshes = "このページは答えが出るまで自動で更新されます。",
    .provenHeading = "記録を確かめ、番付に登録しました",
    .provenText = "リプレイは{frames}フレームでこの記録になりました。あなたの記録は{place}位です。",
    .refusedHeading = "登録できませんでした",
    .tryAgain = "もう一度登録する",
    .downloadReplay = "リプレイをダウンロード",
    .watchReplay = "見る",
    .notFound = "この確認は見つかりません。",

    .provenList = "リプレイで確かめた記録",
    .passwordList = "パスワードだけの記録",
    .passwordListNote = "リプレイがなかった頃にパスワードだけで登録された記録です。",
    .columnReplay = "リプレイ",

    .mismatch = "リプレイのゲームは別の記録で終わっています（{record}）。パスワードと同じゲームのリプレイを"
                "選んでください。",
    .noGame = "リプレイの中でゲームが終わっていません（デモだけのリプレイか、ゲームの途中で切れています）。",
    .tooLong = "リプレイが長すぎます。{frames}フレームで再生を打ち切りました。",
    .otherRules = "このサイトとは別の版のゲームかデータで遊んだリプレイです。",
    .noRules = "古い版のゲームのリプレイで、どの版で遊んだかが書かれていません。",
    .notAReplay = "Zevraのリプレイファイルではありません。",
    .damaged = "リプレイファイルが壊れているか、途中で切れています。",
    .tooLarge = "リプレイファイルが大きすぎます。",
    .cpuTime = "リプレイの再生がCPU時間の上限を超えました。",
    .memory = "リプレイの再生がメモリの上限を超えました。",
    .wallClock = "リプレイの再生が時間の上限を超えました。",
    .verifierFailed = "サーバーがリプレイを確かめられませんでした。",
    .attempts = "確認の途中でサーバーが何度も止まりました。もう一度送ってください。",
    .sameGame = "このゲームの記録は既に番付に登録されています。",
    .samePassword = "このパスワードは既に番付に登録されているか、確認を待っています。",
};

// Each text keeps the same placeholders as its Japanese counterpart, because the callers fill both
// languages with one set of values; the position of a placeholder within the sentence is free.
// With 3 proofs ahead, queuedText reads "3 replays wait ahead of yours."
const ProofTexts ENGLISH = {
    .replayLabel = "Replay file",
    .replayHint = "The replay of the game that made this record (.zrp, up to {limit} bytes). The game keeps "
                  "every game played in vaskel/replays in your user folder, named by date, score and stage.",
    .replayHintNamed = "zevrank found the replay of this record: <code>{file}</code> (in vaskel/replays, up to "
                       "{limit} bytes).",
    .passwordOnlyHint = "Sent without a replay, the record goes into the separate list of password-only records.",
    .replayNeeded = "Add the record's replay file: the ranking takes only records its replays prove.",
    .replayTooLarge = "The replay file is too large (up to {limit} bytes).",
    .sameReplay = "This replay has been sent already.",
    .factoryRecord = "This record ({record}) is the one a freshly installed game's ranking starts with. "
                     "Beat it in a game of your own, then enter that.",

    .queuedHeading = "Waiting for the replay to be checked",
    .queuedText = "{ahead} replays wait ahead of yours.",
    .verifyingHeading = "Checking the replay",
    .verifyingText = "The server is playing your replay again with the game's own code.",
    .refreshes = "This page refreshes itself until the answer is there.",
    .provenHeading = "Proven and entered",
    .provenText = "The replay played to this record in {frames} frames. Your record is number {place}.",
    .refusedHeading = "Not entered",
    .tryAgain = "Enter a record again",
    .downloadReplay = "Download the replay",
    .watchReplay = "Watch",
    .notFound = "There is no such check.",

    .provenList = "Records proven by their replays",
    .passwordList = "Password-only records",
    .passwordListNote = "Records entered with a password alone, before replays were asked for.",
    .columnReplay = "Replay",

    .mismatch = "The replay's game ends with another record ({record}). Choose the replay of the game this "
                "password is for.",
    .noGame = "No game ends in the replay (it holds only the demo, or stops before the game is over).",
    .tooLong = "The replay is too long: the server stopped after {frames} frames.",
    .otherRules = "The replay was played with another version of the game or its data than this site's.",
    .noRules = "The replay comes from an older game that did not name the version it was played with.",
    .notAReplay = "The file is not a replay of the game.",
    .damaged = "The replay file is damaged or cut short.",
    .tooLarge = "The replay file is too large.",
    .cpuTime = "Playing the replay again took more CPU time than the server allows.",
    .memory = "Playing the replay again took more memory than the server allows.",
    .wallClock = "Playing the replay again took longer than the server allows.",
    .verifierFailed = "The server could not check the replay.",
    .attempts = "The server stopped several times while checking the replay. Please send it again.",
    .sameGame = "The record of this game is in the ranking already.",
    .samePassword = "This password is in the ranking already, or waiting to be checked.",
};

}  // namespace

// Any language but English gets the Japanese table, so a further Language value would need a
// branch here to have words of its own.
const ProofTexts& proofTextsFor(Language language) { return language == Language::ENGLISH ? ENGLISH : JAPANESE; }

const char* refusalText(const ProofTexts& t, std::string_view code) {
  struct Pair {
    std::string_view code;
    // A pointer to a member instead of a text, so that one list serves both languages: t.*p.text
    // reads the chosen field from whichever table was passed in.
    const char* ProofTexts::* text;
  };
  static constexpr Pair PAIRS[] = {
      {reason::MISMATCH, &ProofTexts::mismatch},         {reason::NO_GAME, &ProofTexts::noGame},
      {reason::TOO_LONG, &ProofTexts::tooLong},          {reason::OTHER_RULES, &ProofTexts::otherRules},
      {reason::NO_RULES, &ProofTexts::noRules},          {reason::NOT_A_REPLAY, &ProofTexts::notAReplay},
      {reason::DAMAGED, &ProofTexts::damaged},           {reason::TOO_LARGE, &ProofTexts::tooLarge},
      {reason::CPU_TIME, &ProofTexts::cpuTime},          {reason::MEMORY, &ProofTexts::memory},
      {reason::WALL_CLOCK, &ProofTexts::wallClock},      {REASON_ATTEMPTS, &ProofTexts::attempts},
      {REASON_SAME_GAME, &ProofTexts::sameGame},         {REASON_SAME_PASSWORD, &ProofTexts::samePassword},
  };
  // string_view compares the characters, not the pointers, so a code read back from the store
  // matches as well as the constant itself.
  for (const Pair& p : PAIRS)
    if (p.code == code) return t.*p.text;
  // VERIFIER_FAILED has no row of its own and ends here, together with any other code that is not
  // listed, so a newly added reason shows this general text until it gets a row.
  return t.verifierFailed;
}

}  // namespace zev::rankd
