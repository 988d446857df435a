// The song notation through the real zevdata program: compile, load with the driver's loader,
// describe, check and render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/endian.h"
#include "music_fixture.h"

namespace zev {
namespace {

using test::TempFolder;

// Runs the built zevdata program on small song sources in a temporary folder and checks its exit
// codes, its messages and the files it writes. Tests of the notation go from songText through the
// fixture's compile, which runs the tool and loads the result, to events, which flattens one order
// position into a list that withCode filters by event code. Tests of mistakes, checking and
// rendering call run directly and search its output. Event times hold the row above the low byte
// and the tick in it, so row 5 is 5 * 256 and tick 1 of row 0 is 1.
struct ToolResult {
  int exitCode;
  std::string output;
};

std::string zevdata() { return std::string(ZEV_BINARY_DIR) + "/zevdata"; }

// Joins the arguments into one shell command and collects what it prints. Arguments are wrapped in
// single quotes without escaping, so spaces and braces pass through unchanged but an argument must
// not contain a single quote itself.
ToolResult run(const std::vector<std::string>& args) {
  std::string command = "'";
  command += zevdata();
  command += '\'';
  for (const std::string& a : args) {
    command += " '";
    command += a;
    command += '\'';
  }
  // Error messages go to stderr; folding it into stdout lets the tests find them in output.
  command += " 2>&1";
  // The -1 stays in place when the pipe cannot be opened, which no normal exit can produce.
  ToolResult result{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  // A process ended by a signal has no exit code and is reported as -1, so a crash cannot pass for
  // a refusal with exit code 1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Reads the file as raw bytes. A file that cannot be opened gives an empty vector, so callers
// check the tool's exit code first.
std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fourteen tunes on a silent loop at position 1, with the given definitions and patterns before
// it; position 2 on holds the patterns named in `order`.
std::string songText(const std::string& body, const std::string& order) {
  return "sample wave square note=a4\n"
         "instrument tone sample=wave\n" +
         body +
         "\npattern silence\n  ctl: {speed 6} {tempo 125} {songvol 100%} r%6 {goto s}\nend\n"
         "order\n  silence\n  s: silence\n" +
         order + "\nend\ntune 0-13 s\n";
}

class SongCompiler : public ::testing::Test {
 protected:
  TempFolder folder;

  void SetUp() override {
    // Without this check a missing program would show up as the shell's own failure code in every
    // test, with no hint that it was never built.
    ASSERT_TRUE(std::filesystem::exists(zevdata())) << "build zevdata first: " << zevdata();
  }
  std::string source(const std::string& name, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return folder.write(name, bytes);
  }
  // Compiles text and loads the result; the song stays alive with the fixture.
  Song* compile(const std::string& text, int32_t* starts = nullptr) {
    // The source and the result keep the same names on each call, so a second call in one test
    // replaces the files. Songs loaded earlier are separate objects and stay usable.
    const std::string src = source("song.mml", text);
    const std::string out = (folder.path / "song.ixm").string();
    ToolResult r = run({"song", "compile", src, out});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The expectation above has already recorded the tool's output; returning null leaves it to
    // the caller's ASSERT_NE to stop the test.
    if (r.exitCode != 0) return nullptr;
    Song* song = nullptr;
    int32_t local[SONG_START_COUNT];
    // Tests that have no use for the start positions pass none, and the loader fills a local array
    // instead.
    EXPECT_EQ(loadSongFile(out.c_str(), &song, starts != nullptr ? starts : local), STATUS_OK);
    songs_.push_back(song);
    return song;
  }
  // Follows the next links from the first record at that order position, so the list has the order
  // in which the records are chained.
  std::vector<test::Event> events(const Song& song, int32_t position) {
    std::vector<test::Event> list;
    for (const SongEvent* e = patternAtOrder(song, position); e != nullptr; e = e->next) {
      list.push_back({e->time, e->channel, e->code, e->parameter});
    }
    return list;
  }
  ~SongCompiler() override {
    for (Song* s : songs_) freeSong(s);
  }

 private:
  // Owns the songs made by compile; callers get plain pointers that must not be freed and are
  // valid until the fixture is destroyed.
  std::vector<Song*> songs_;
};

// Keeps the original order, so index 0 of the result is the earliest event with that code in the
// list.
std::vector<test::Event> withCode(const std::vector<test::Event>& all, int32_t code) {
  std::vector<test::Event> out;
  for (const test::Event& e : all) {
    if (e.code == code) out.push_back(e);
  }
  return out;
}

TEST_F(SongCompiler, DemonstrationCompilesDeterministicallyAndPassesTheCheck) {
  const std::string demo = std::string(ZEV_SOURCE_DIR) + "/content/music/demo.mml";
  // Two separate runs on the same source must give identical bytes, which would fail if anything
  // such as a time or an uninitialised byte reached the file.
  const std::string a = (folder.path / "a.ixm").string(), b = (folder.path / "b.ixm").string();
  ASSERT_EQ(run({"song", "compile", demo, a}).exitCode, 0);
  ASSERT_EQ(run({"song", "compile", demo, b}).exitCode, 0);
  EXPECT_EQ(readAll(a), readAll(b));

  Song* song = nullptr;
  int32_t starts[SONG_START_COUNT];
  ASSERT_EQ(loadSongFile(a.c_str(), &song, starts), STATUS_OK);
  // The file opens with a big-endian count of its start positions, one for each of the fourteen
  // tunes.
  EXPECT_EQ(readBe32(readAll(a).data()), 14u);
  EXPECT_EQ(starts[0], 1);
  EXPECT_GT(song->samples.count, 5);
  freeSong(song);

  ToolResult info = run({"song", "info", a});
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_NE(info.output.find("tunes: 14"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("order list: 8 positions"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("instruments: 12"), std::string::npos) << info.output;

  ToolResult check = run({"song", "check", a});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("0 errors"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("tune 5 on its start position 5:"), std::string::npos) << check.output;
}

TEST_F(SongCompiler, NotesBecomeTimedEvents) {
  Song* song = compile(songText("pattern p\n"
                                "  ctl: {speed 6} {tempo 125} {songvol 100%} r1 {goto s}\n"
                                "  3: @tone o4 l8 v15 c d8. q4 e4 r8 > c16 <<< b32\n"
                                "end\n",
                                "  p"));
  ASSERT_NE(song, nullptr);
  const std::vector<test::Event> all = events(*song, 2);
  // 0x1301 sets a note's pitch in 1/256 semitones. Octave 4 starts at 60, so c is 60 * 256; after
  // > the c is 72, and <<< goes down to octave 2, whose b is 47.
  const std::vector<test::Event> pitches = withCode(all, 0x1301);
  // A row is a sixteenth note at speed 6. The l8 c takes 2 rows, the dotted d 3, e4 takes 4 and r8
  // takes 2, which puts the notes on rows 0, 2, 5, 11 and 12.
  struct Note {
    int32_t time, pitch;
  } expected[] = {{0, 60 * 256}, {2 * 256, 62 * 256}, {5 * 256, 64 * 256}, {11 * 256, 72 * 256},
                  {12 * 256, 47 * 256}};
  ASSERT_EQ(pitches.size(), std::size(expected));
  for (std::size_t i = 0; i < pitches.size(); ++i) {
    EXPECT_EQ(pitches[i].time, expected[i].time) << i;
    EXPECT_EQ(pitches[i].parameter, expected[i].pitch) << i;
    EXPECT_EQ(pitches[i].channel, 3);
  }
  const std::vector<test::Event> offs = withCode(all, 0xA11);
  ASSERT_EQ(offs.size(), 5u);
  EXPECT_EQ(offs[1].time, 5 * 256) << "d8. at q8 lasts its whole 18 ticks";
  EXPECT_EQ(offs[2].time, 7 * 256) << "e4 at q4 is released halfway";
  // v15 is the top of the volume scale and becomes full volume, 0x10000.
  EXPECT_EQ(withCode(all, 0x1101)[0].parameter, 0x10000);
  // The instrument is stored by index, and tone is the first one defined.
  EXPECT_EQ(withCode(all, 0x821)[0].parameter, 0);
  EXPECT_EQ(withCode(all, 0xA01).size(), 5u);
  // The pattern ends with the move, after every other event of its tick.
  EXPECT_EQ(all.back().code, 0x111);
  // The jump's time comes from the control track: r1 is 16 rows, whatever length the notes add up
  // to.
  EXPECT_EQ(all.back().time, 16 * 256);
  // The label s has been resolved to order position 1.
  EXPECT_EQ(all.back().parameter, 1);
}

TEST_F(SongCompiler, SpeedChangesTurnTicksIntoOtherRows) {
  Song* song = compile(songText("pattern p\n"
                                "  ctl: {speed 6} r4 {speed 3} r4 {goto s}\n"
                                "  0: @tone l4 c c\n"
                                "end\n",
                                "  p"));
  ASSERT_NE(song, nullptr);
  const std::vector<test::Event> pitches = withCode(events(*song, 2), 0x1301);
  ASSERT_EQ(pitches.size(), 2u);
  // Note lengths are fixed in ticks, and a quarter is 24. The second c falls at tick 24, which at
  // speed 6 is row 4.
  EXPECT_EQ(pitches[1].time, 4 * 256);
  // The next 24 ticks run at speed 3 and so fill 8 rows instead of 4, which puts the jump on row
  // 12. Converting with a single speed would give row 8.
  EXPECT_EQ(events(*song, 2).back().time, (4 + 8) * 256);
}

TEST_F(SongCompiler, LegatoPortamentoAndRepeats) {
  Song* song = compile(songText("pattern p\n"
                                "  ctl: r1 {goto s}\n"
                                "  0: @tone l8 c&d {porta 40} ~e [f | g]3 r4\n"
                                "end\n",
                                "  p"));
  ASSERT_NE(song, nullptr);
  const std::vector<test::Event> all = events(*song, 2);
  // The part after | is left out of the last pass, so [f | g]3 plays five notes. The slurred d and
  // the gliding e start no new key.
  EXPECT_EQ(withCode(all, 0xA01).size(), 1u + 5u) << "c, then f g f g f";
  EXPECT_EQ(withCode(all, 0x1301).size(), 2u + 5u) << "c d, then f g f g f";
  // A note marked ~ is not given a pitch event of its own; its pitch becomes the target of a
  // glide, here e at 64 * 256 with the speed of 40 set by porta.
  const std::vector<test::Event> glide = withCode(all, 0x1315);
  ASSERT_EQ(glide.size(), 1u);
  EXPECT_EQ(glide[0].parameter, 64 * 256);
  EXPECT_EQ(withCode(all, 0x1311)[0].parameter, 40);
  EXPECT_EQ(withCode(all, 0x1319)[0].parameter, 1);
  EXPECT_EQ(withCode(all, 0xA11).size(), 1u + 5u) << "no release inside the slurred and gliding notes";
}

TEST_F(SongCompiler, BraceCommandsReachTheirEvents) {
  // One command and the events it must produce, in this order, at its own tick.
  struct Case {
    std::string command;
    // Percentages scale to 0x10000, pan from -100..100 to -4096..4096 and semitones to 256, with
    // rounding: 1% is 655.36 and gives 655, pan 10 is 409.6 and gives 410. In slide modes 1 means
    // towards a target, 8 up and 16 down, and once adds 2, so a single step down is 18. A row and
    // tick such as 2:3 pack into 0x203. The restart flag of pos is bit 30, and stop is bit 31 of a
    // jump or loop, hence the casts from unsigned.
    std::vector<std::pair<int32_t, int32_t>> events;  // code, parameter
  } cases[] = {
      {"{vol 50%}", {{0x1101, 0x8000}}},
      {"{vol* 0.5}", {{0x1103, 0x8000}}},
      {"{volslide 1% 0 once}", {{0x1111, 655}, {0x1115, 0}, {0x1119, 3}}},
      {"{pan -100}", {{0x1201, -4096}}},
      {"{panslide 10 50}", {{0x1211, 410}, {0x1215, 2048}, {0x1219, 1}}},
      {"{pitch c5}", {{0x1301, 72 * 256}}},
      {"{pitch+ -1st}", {{0x1302, -256}}},
      {"{slideup 16}", {{0x1312, 16}, {0x1319, 8}}},
      {"{slidedown 0.5st once}", {{0x1313, 128}, {0x1319, 18}}},
      {"{glide 8 g4}", {{0x1311, 8}, {0x1315, 67 * 256}, {0x1319, 1}}},
      {"{vib 32 64 square}", {{0x1343, 4}, {0x1345, 64}, {0x1341, 32}, {0x1349, 1}}},
      {"{tremolo 0x1000 16 random}", {{0x1143, 0x7FFF}, {0x1145, 16}, {0x1141, 0x1000}, {0x1149, 1}}},
      {"{pvib off}", {{0x1449, 0}}},
      {"{arp 3 7}", {{0x13C2, 768}, {0x13C3, 1792}, {0x13C5, 0}, {0x13C9, 1}}},
      {"{period 428}", {{0x1401, 428}}},
      {"{periodslide down 4}", {{0x1413, 4}, {0x1419, 16}}},
      {"{periodglide 2 856 once}", {{0x1411, 2}, {0x1415, 856}, {0x1419, 3}}},
      {"{sample wave}", {{0x801, 0}}},
      {"{keysample}", {{0x811, 0}}},
      {"{keyon}", {{0xA01, 3}}},
      {"{keyoff 3}", {{0xA11, 3}}},
      {"{pos 100 restart}", {{0xC01, 0x40000064}}},
      {"{skip -10}", {{0xC02, -20}}},
      {"{restart}", {{0xCFF, 0}}},
      {"{defvol}", {{0x1181, 0}}},
      {"{defpan}", {{0x1281, 0}}},
      {"{ev 0x1409 9000}", {{0x1409, 9000}}},
      {"{songvolslide 0x100 0x8000}", {{0x411, 0x100}, {0x415, 0x8000}, {0x419, 1}}},
      {"{songvolmax 0.5}", {{0x409, 0x8000}}},
      {"{delay 2:3}", {{0x131, 0x203}}},
      {"{loopcount 3}", {{0x141, 3}}},
      {"{loopback 1:0 stop}", {{0x148, static_cast<int32_t>(0x80000100u)}}},
      {"{break 4}", {{0x188, 0x400}}},
      {"{jump s stop}", {{0x119, static_cast<int32_t>(0x80000001u)}}},
      {"t150", {{0x221, 150}}},
  };
  for (const Case& k : cases) {
    // The rest of one tick moves the command to time 1, apart from events placed at the start of
    // the pattern.
    Song* song = compile(songText("pattern p\n  ctl: r1 {goto s}\n  0: @tone r%1 " + k.command + " c\nend\n", "  p"));
    ASSERT_NE(song, nullptr) << k.command;
    std::vector<test::Event> at1;
    for (const test::Event& e : events(*song, 2)) {
      // The command's events come first, then the note's.
      if (e.time == 1) at1.push_back(e);
    }
    // Only the leading events are compared, since the note after the command adds its own at the
    // same tick.
    ASSERT_GE(at1.size(), k.events.size()) << k.command;
    for (std::size_t i = 0; i < k.events.size(); ++i) {
      EXPECT_EQ(at1[i].code, k.events[i].first) << k.command;
      EXPECT_EQ(at1[i].parameter, k.events[i].second) << k.command;
    }
  }
}

TEST_F(SongCompiler, LoopsCloseAtTheirEnd) {
  int32_t starts[SONG_START_COUNT];
  Song* song = compile(songText("pattern p\n"
                                "  ctl: r1 {mark a} r2 {loop a 3} r4 {goto s}\n"
                                "  0: @tone c1\n"
                                "end\n",
                                "  p"),
                       starts);
  ASSERT_NE(song, nullptr);
  const std::vector<test::Event> all = events(*song, 2);
  // The loop becomes two events: 0x141 at the mark sets the count and 0x148 near the end jumps
  // back.
  const std::vector<test::Event> count = withCode(all, 0x141), back = withCode(all, 0x148);
  ASSERT_EQ(count.size(), 1u);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(count[0].time, 16 * 256);
  // The first pass happens anyway, so three passes need two jumps back.
  EXPECT_EQ(count[0].parameter, 2);
  EXPECT_EQ(back[0].time, 23 * 256) << "a row before the loop's end at row 24";
  // The parameter is the time to return to, the mark at row 16.
  EXPECT_EQ(back[0].parameter, 16 * 256);

  // Played through the driver the looped rows come three times.
  test::TestDriver t;
  // The loader leaves ready false; the flag is set here before the song is handed to the driver.
  song->ready = true;
  t.cmd(MUSIC_ATTACH, reinterpret_cast<intptr_t>(song));
  t.cmd(MUSIC_SET_TUNING, 440 * 65536);
  t.cmd(MUSIC_SET_TEMPO_SCALE, 100 * 65536);
  // The rate is 16.16 fixed point: 0xAC44 is 44100.
  ASSERT_EQ(t.cmd(MUSIC_OPEN, 16, 1, 0xAC440000u), STATUS_OK);
  t.cmd(MUSIC_START);
  // All tunes start on the silent loop at position 1, so the looped pattern at position 2 has to
  // be asked for.
  t.cmd(MUSIC_REQUEST_ORDER, 2);
  int32_t frames = 0;
  // Reaching position 1 means that {goto s} was carried out. The limit of 60 seconds ends the test
  // if a loop never closes; the expected length is a little over 5 seconds.
  while (t.d().orderPosition != 1 && frames < 44100 * 60) {
    t.render(1024);
    frames += 1024;
  }
  // 16 rows, three passes of 8 looped rows, then 4: 44 rows of 5292 frames.
  EXPECT_NEAR(frames, 44 * 5292, 2048);
}

TEST_F(SongCompiler, ReportsMistakesWithTheirLines) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"pattern p\n  0: @tone c x\nend\n", "unexpected 'x'"},
      {"pattern p\n  0: @nobody c\nend\n", ":4: error: pattern 'p': no instrument named 'nobody'"},
      {"pattern p\n  0: {frobnicate}\nend\n", "unknown command {frobnicate}"},
      {"pattern p\n  0: c5\nend\n", "length 1/5 is not a whole number of ticks"},
      {"pattern p\n  ctl: c4\nend\n", "notes belong in channel tracks"},
      {"pattern p\n  ctl: {goto nowhere}\nend\n", "no order label 'nowhere'"},
      {"pattern p\n  0: [c d\nend\n", "'[' without ']'"},
      {"pattern p\n  300: c\nend\n", "neither a channel"},
      {"sample x wobble\n", "unknown sample kind 'wobble'"},
      {"sample y pulse duty=25 colour=red\n", "unknown parameter 'colour'"},
      {"envelope e vol points=0:100%,x:3\n", "bad envelope point"},
      {"instrument i sample=missing\n", "no sample named 'missing'"},
      {"pattern p\n  0: {loop nowhere 2}\nend\n", "no mark 'nowhere'"},
  };
  for (const Case& k : cases) {
    // The order text is empty, so pattern p is never used and must still be read and reported.
    const std::string src = source("bad.mml", songText(k.text, ""));
    ToolResult r = run({"song", "compile", src, (folder.path / "bad.ixm").string()});
    EXPECT_EQ(r.exitCode, 1) << k.text;
    EXPECT_NE(r.output.find(k.message), std::string::npos) << k.text << "\n" << r.output;
    EXPECT_NE(r.output.find("bad.mml:"), std::string::npos) << r.output;
    // A refused source must leave no song file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "bad.ixm"));
  }
  // Here the source stands alone, with one tune placed on position 0. The index stores a start as
  // position minus one, so position 0 cannot be expressed, and tunes 1 to 13 have no start at all.
  const std::string src = source("few.mml", "pattern p\n  ctl: r4 {goto a}\nend\norder\n  a: p\nend\ntune 0 a\n");
  ToolResult r = run({"song", "compile", src, (folder.path / "few.ixm").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("tune 1 has no start position"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("no tune can start at order position 0"), std::string::npos) << r.output;
}

TEST_F(SongCompiler, CheckFindsWhatWouldSilenceTheGame) {
  struct Case {
    // The order list has positions 0 to 2 in these cases, so a jump to 9 lies outside it. The last
    // case jumps to itself at time 0, which would keep the order moving without a row ever being
    // played.
    std::string patterns, order;
    std::string message;
  } cases[] = {
      {"pattern p\n  0: @tone c4\nend\n", "  p", "without a jump, the song ends"},
      {"pattern p\n  ctl: {jumpnow 9}\nend\n", "  p", "outside the order list"},
      {"pattern p\n  ctl: {goto here}\nend\n", "  here: p", "without letting time pass"},
  };
  for (const Case& k : cases) {
    std::string text = songText(k.patterns, k.order);
    // Tune 1 starts at position 2, where the faulty pattern sits.
    text.replace(text.find("tune 0-13 s"), 11, "tune 0 s\ntune 1 2\ntune 2-13 s");
    const std::string src = source("check.mml", text);
    const std::string out = (folder.path / "check.ixm").string();
    ToolResult compiled = run({"song", "compile", src, out});
    // A mistake may already be refused by the compiler. The message must then be in its output,
    // and there is no song file left to check.
    if (compiled.exitCode != 0) {
      EXPECT_NE(compiled.output.find(k.message), std::string::npos) << compiled.output;
      continue;
    }
    ToolResult check = run({"song", "check", out, "--no-timing"});
    EXPECT_EQ(check.exitCode, 1) << check.output;
    EXPECT_NE(check.output.find(k.message), std::string::npos) << check.output;
  }
  // A tune 5 that loops on itself never lets the stage clear finish.
  std::string text = songText("pattern p\n  ctl: {speed 6} {tempo 125} {songvol 100%} r1 {goto five}\nend\n", "  five: p");
  // Only tune 5 is moved to the endless pattern; the other thirteen stay on the silent loop.
  text.replace(text.find("tune 0-13 s"), 11, "tune 0-4 s\ntune 5 five\ntune 6-13 s");
  const std::string out = (folder.path / "five.ixm").string();
  ASSERT_EQ(run({"song", "compile", source("five.mml", text), out}).exitCode, 0);
  ToolResult check = run({"song", "check", out, "--no-timing"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.output.find("tune 5 must end by itself"), std::string::npos) << check.output;
  // The same check also reports tune 9, which shares the silent loop with tune 0.
  EXPECT_NE(check.output.find("tune 9 must end on tune 0's start"), std::string::npos) << check.output;
}

TEST_F(SongCompiler, RenderWritesTheTuneAsTheGamePlaysIt) {
  const std::string demo = std::string(ZEV_SOURCE_DIR) + "/content/music/demo.mml";
  const std::string song = (folder.path / "demo.ixm").string();
  ASSERT_EQ(run({"song", "compile", demo, song}).exitCode, 0);
  const std::string wav = (folder.path / "t1.wav").string();
  ToolResult r = run({"song", "render", song, "1", "2", wav});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<uint8_t> bytes = readAll(wav);
  // The arguments 1 and 2 are the tune and the seconds: 44 bytes of header, then 2 * 44100 frames
  // of two 16-bit channels, 4 bytes each.
  ASSERT_EQ(bytes.size(), 44u + 2u * 44100u * 4u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // Header fields are little-endian: the rate is at offset 24, the channel count at 22 and the
  // bits per sample at 34.
  EXPECT_EQ(readLe32(bytes.data() + 24), 44100u);
  EXPECT_EQ(readLe16(bytes.data() + 22), 2u);
  EXPECT_EQ(readLe16(bytes.data() + 34), 16u);
  int32_t peak = 0;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    // Both channels are scanned together. abs works on an int here, so a sample of -32768 counts
    // as 32768 and fails the limit below instead of overflowing.
    peak = std::max<int32_t>(peak, std::abs(static_cast<int16_t>(readLe16(bytes.data() + i))));
  }
  EXPECT_GT(peak, 1000);
  EXPECT_LT(peak, 32767) << "the demonstration should not clip";

  const std::string silent = (folder.path / "t0.wav").string();
  ASSERT_EQ(run({"song", "render", song, "0", "1", silent}).exitCode, 0);
  std::vector<uint8_t> quiet = readAll(silent);
  // Tune 0 is the silent loop, so the samples must be exact zeros; ASSERT stops at the first wrong
  // byte instead of reporting thousands.
  for (std::size_t i = 44; i < quiet.size(); ++i) ASSERT_EQ(quiet[i], 0);

  // Another render mode and tempo give another stream; a song that is not there is an error.
  const std::string cubic = (folder.path / "t1c.wav").string();
  ASSERT_EQ(run({"song", "render", song, "1", "2", cubic, "--mode", "3", "--tempo", "120"}).exitCode, 0);
  EXPECT_NE(readAll(cubic), bytes);
  EXPECT_EQ(run({"song", "render", (folder.path / "none.ixm").string(), "1", "2", cubic}).exitCode, 1);
  // Missing arguments give exit code 2, unlike the 1 for a song that cannot be loaded.
  EXPECT_EQ(run({"song", "render", song, "1"}).exitCode, 2);
}

TEST_F(SongCompiler, SynthesisedSamples) {
  Song* song = compile(songText("sample p25 pulse duty=25 note=a4\n"
                                "sample low triangle note=a2 period=200 cycles=2 loop=pingpong bits=8\n"
                                "sample drum kick length=100ms\n"
                                "sample tone fm note=a4 ratio=2 length=50ms\n"
                                "sample raw data values=1,-2,3,-4 loop=forward loopstart=1 rate=22050 note=c3\n",
                                ""));
  ASSERT_NE(song, nullptr);
  // Sample 0 is the wave from songText, so the samples defined here begin at 1.
  const Sample& p25 = *song->samples.items[1];
  EXPECT_EQ(p25.length, 100);
  // The rate makes one cycle sound at the root note: 100 values at 440 Hz need 44000 values a
  // second, kept as 16.16 fixed point.
  EXPECT_EQ(p25.rate, 44000u << 16);
  EXPECT_EQ(p25.rootPitch, 69 * 256);
  EXPECT_EQ(p25.loopMode, LOOP_FORWARD);
  int64_t sum = 0;
  for (int32_t i = 0; i < p25.length; ++i) sum += p25.data[i];
  // The mean has to stay within 50 of zero. A pulse that is high for a quarter of the cycle and
  // low for the rest needs unequal levels for that.
  EXPECT_LT(std::abs(sum), 100 * 50) << "pulses carry no offset";
  EXPECT_GT(p25.data[0], 0);
  // With a duty of 25 the first 25 of the 100 values are high, so value 30 lies in the low part.
  EXPECT_LT(p25.data[30], 0);

  const Sample& low = *song->samples.items[2];
  // Two cycles of 200 values; the rate depends on one cycle only, 110 Hz * 200.
  EXPECT_EQ(low.length, 400);
  EXPECT_EQ(low.loopMode, LOOP_PING_PONG);
  // An 8-bit value is loaded into the high byte, which leaves the low byte zero.
  EXPECT_EQ(low.data[0] & 0xFF, 0) << "stored as 8-bit values";
  EXPECT_EQ(low.rate, static_cast<uint32_t>(std::llround(110.0 * 200 * 65536)));

  const Sample& drum = *song->samples.items[3];
  // 100 ms at 44100 values a second.
  EXPECT_EQ(drum.length, 4410);
  EXPECT_EQ(drum.loopMode, 0u);

  // The name tone is also that of an instrument; samples and instruments have separate names.
  const Sample& tone = *song->samples.items[4];
  EXPECT_EQ(tone.loopMode, LOOP_FORWARD);
  EXPECT_EQ(tone.loopEnd - tone.loopStart, 100) << "one cycle loops after the attack";
  // Starting the loop on a multiple of the 100-value cycle keeps its phase in step with the
  // attack.
  EXPECT_EQ(tone.loopStart % 100, 0);

  const Sample& raw = *song->samples.items[5];
  EXPECT_EQ(raw.length, 4);
  EXPECT_EQ(raw.data[1], -2);
  EXPECT_EQ(raw.loopStart, 1);
  // No loop end was given, so it is the end of the data; loop ends are one past the last value.
  EXPECT_EQ(raw.loopEnd, 4);
  EXPECT_EQ(raw.rate, 22050u << 16);
  EXPECT_EQ(raw.rootPitch, 48 * 256);
}

TEST_F(SongCompiler, InstrumentsAndEnvelopes) {
  Song* song = compile(songText("sample hi square note=a5\n"
                                "envelope ad vol adsr=2,4,50%,3\n"
                                "envelope wob pan points=0:-100,4:100 loop=0..3\n"
                                "instrument split map=c0-b4:wave,c5-g9:hi volenv=ad panenv=wob fadeout=16 "
                                "vibrato=0.5st,5hz,triangle,10 tremolo=25%,8,square\n",
                                ""));
  ASSERT_NE(song, nullptr);
  // Instrument 0 is the one from songText.
  const Instrument& ins = *song->instruments.items[1];
  // The range c0-b4 covers keys 12 to 71, and c5-g9 covers 72 to 127, so key 0 lies below both.
  EXPECT_EQ(ins.keyMap[0].sampleIndex, 0) << "below every range: the first range's sample";
  EXPECT_EQ(ins.keyMap[71].sampleIndex, 0);
  EXPECT_EQ(ins.keyMap[72].sampleIndex, 1);
  EXPECT_EQ(ins.keyMap[127].sampleIndex, 1);
  // The fade is given in ticks and stored as the amount per tick: 65536 / 16.
  EXPECT_EQ(ins.fadeOutSpeed, 4096);
  EXPECT_EQ(ins.vibrato.enabled, 1);
  EXPECT_EQ(ins.vibrato.depth, 128);
  EXPECT_EQ(ins.vibrato.speed, 102);
  EXPECT_EQ(ins.vibrato.waveform, 1);
  // The ramp of 10 ticks becomes 65536 / 10, rounded up from 6553.6. The tremolo gives no ramp and
  // so gets 0x10000, full depth at once.
  EXPECT_EQ(ins.vibrato.rampSpeed, 6554);
  EXPECT_EQ(ins.tremolo.depth, 0x4000);
  EXPECT_EQ(ins.tremolo.rampSpeed, 0x10000);
  ASSERT_NE(ins.volumeEnvelope, nullptr);
  // The attack rises to full in 2 ticks, the decay falls to 50% in 4 steps of 0x2000, and the
  // release reaches zero in 3, with thirds of 0x8000 rounded to 0x5555 and 0x2AAB.
  const Envelope& ad = *ins.volumeEnvelope;
  EXPECT_EQ(std::vector<int32_t>(ad.values, ad.values + ad.length),
            (std::vector<int32_t>{0, 0x8000, 0x10000, 0xE000, 0xC000, 0xA000, 0x8000, 0x5555, 0x2AAB, 0}));
  EXPECT_EQ(ad.flags, ENVELOPE_SUSTAIN);
  // Sustain holds the single value at index 6, where the decay ends. The end is exclusive.
  EXPECT_EQ(ad.sustainStart, 6);
  EXPECT_EQ(ad.sustainEnd, 7);
  const Envelope& wob = *ins.panEnvelope;
  EXPECT_EQ(wob.length, 5);
  EXPECT_EQ(wob.values[0], -4096);
  // Values between points are interpolated: halfway from -4096 to 4096 is 0.
  EXPECT_EQ(wob.values[2], 0);
  EXPECT_EQ(wob.flags, ENVELOPE_LOOP);
  // The notation 0..3 includes its last value, while the stored end is one past it.
  EXPECT_EQ(wob.loopEnd, 4);
}

}  // namespace
}  // namespace zev
