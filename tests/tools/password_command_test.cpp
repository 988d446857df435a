/*
 * Runs the password command in-process and checks its exit code, standard output and error text.
 * Encoding is compared with a direct call to makePassword, and decoding is fed either the password
 * printed by an earlier encode or one made directly. Exit code 1 stands for a password that can't
 * be accepted, and 2 for arguments that don't fit the command.
 */
#include <gtest/gtest.h>

#include "game/ranking_password.h"
#include "password_key.h"
#include "support/temp_dir.h"
#include "tools/command_runner.h"

namespace zev {
namespace {

using test::runCommand;

// Cuts a fixed number of characters after the prefix, so the record line that follows is left out.
// Returns an empty string if the prefix is missing, which makes a later decode fail.
std::string passwordLine(const test::CommandResult& result) {
  const std::string prefix = "password: ";
  auto at = result.out.find(prefix);
  if (at == std::string::npos) return "";
  return result.out.substr(at + prefix.size(), PASSWORD_TEXT_LENGTH);
}

TEST(PasswordCommandTest, EncodePrintsWhatZevrankShows) {
  auto result = runCommand(data::passwordCommand, {"encode", "12345", "7", "203", "3"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "password: " + makePassword(12345, 7, 203, 3) +
                            "\nrecord:   記録： 僕、七区、一二三四五〇点\n");
}

TEST(PasswordCommandTest, DecodeGivesTheRecordBack) {
  // 4294967295 is the largest 32-bit unsigned score. Shown with its extra digit it is 42949672950,
  // which no longer fits in 32 bits, so the printing must not multiply in that width.
  auto encoded = runCommand(data::passwordCommand, {"encode", "4294967295", "-12", "216", "8"});
  ASSERT_EQ(encoded.exitCode, 0);
  auto result = runCommand(data::passwordCommand, {"decode", passwordLine(encoded)});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "score:     4294967295 (shown as 42949672950)\n"
            "level:     -12\n"
            "hidden:    yes\n"
            "character: 216 (儂)\n"
            "digit:     8\n");
}

TEST(PasswordCommandTest, DecodeTakesTheGroupsAsSeparateArguments) {
  const std::string password = makePassword(777, 3, 210, 5);
  // The password is four groups of four characters with a separator between them, so the groups
  // start at 0, 5, 10 and 15, and positions 4, 9 and 14 are skipped.
  auto result = runCommand(data::passwordCommand,
                           {"decode", password.substr(0, 4), password.substr(5, 4),
                            password.substr(10, 4), password.substr(15, 4)});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("score:     777 (shown as 7770)\n"), std::string::npos);
  EXPECT_NE(result.out.find("digit:     5\n"), std::string::npos);
}

TEST(PasswordCommandTest, ChangedOrMalformedPasswordsFail) {
  const std::string password = makePassword(12345, 7, 203, 3);
  std::string changed = password;
  // Index 6 lies inside the second group, so no separator is hit. Choosing between two letters of
  // the alphabet guarantees a real change that is still well formed, and the password fails in
  // decoding instead of on its form.
  changed[6] = changed[6] == PASSWORD_ALPHABET[0] ? PASSWORD_ALPHABET[1] : PASSWORD_ALPHABET[0];
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {{changed, "does not decode"},
                        {password.substr(0, 14), "is not a ranking password"},
                        {"OOOO-OOOO-OOOO-OOOO", "is not a ranking password"}};
  for (const Case& c : cases) {
    auto result = runCommand(data::passwordCommand, {"decode", c.text});
    EXPECT_EQ(result.exitCode, 1) << c.text;
    // A failed decode must print no partial record; the reason goes to the error stream.
    EXPECT_EQ(result.out, "") << c.text;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST(PasswordCommandTest, BadArgumentsAreUsageErrors) {
  // Several values sit one past a limit: 4294967296 for a 32-bit score, 32768 for a 16-bit level,
  // 217 after the accepted character 216, and 10 for a single digit.
  const data::Args cases[] = {{},
                              {"encode", "12345", "7", "203"},
                              {"encode", "-1", "7", "203", "3"},
                              {"encode", "4294967296", "7", "203", "3"},
                              {"encode", "12x", "7", "203", "3"},
                              {"encode", "12345", "32768", "203", "3"},
                              {"encode", "12345", "7", "201", "3"},
                              {"encode", "12345", "7", "217", "3"},
                              {"encode", "12345", "7", "203", "10"},
                              {"decode"},
                              {"guess", "x"}};
  for (const data::Args& args : cases) {
    auto result = runCommand(data::passwordCommand, args);
    EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage:"), std::string::npos);
  }
}

}  // namespace
}  // namespace zev
