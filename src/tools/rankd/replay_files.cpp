/*
 * Keeps replays as files named by a proof's key and ties each file to the fate of its database
 * row. submitWithReplayFile() makes the key, writes the file, runs the database part handed to it
 * and removes the file unless the proof was queued. With an empty folder the file steps are
 * skipped and storing the replay is left to that database part.
 */
#include "tools/rankd/replay_files.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>

#include "common/status.h"
#include "files/file_layer.h"
#include "game/replay.h"
#include "tools/rankd/form_token.h"

namespace zev::rankd {
namespace {

// Keys are the site's own hex names, never a player's text.
std::string pathOf(const std::string& folder, const std::string& key) { return folder + "/" + key + ".zrp"; }

}  // namespace

std::string replaySha256(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  // High half first: the byte 0x3F becomes "3f".
  for (unsigned int i = 0; i < size; ++i) {
    out += DIGITS[digest[i] >> 4];
    out += DIGITS[digest[i] & 15];
  }
  return out;
}

int32_t writeReplayFile(const std::string& folder, const std::string& key, std::span<const uint8_t> bytes) {
  return replaceFileContents(pathOf(folder, key), bytes);
}

int32_t readReplayFile(const std::string& folder, const std::string& key, std::vector<uint8_t>& out) {
  return readWholeFile(pathOf(folder, key), out, REPLAY_MAX_BYTES);
}

void removeReplayFile(const std::string& folder, const std::string& key) { ::unlink(pathOf(folder, key).c_str()); }

int32_t submitWithReplayFile(const std::string& folder, Proof& proof, std::span<const uint8_t> replay,
                             const SubmitOutcome& outcome, const std::function<int32_t()>& submit) {
  proof.key = newSessionValue();
  if (proof.key.empty()) return STATUS_FAILED;
  // Written before submit(), so that a row another server can claim has its file already.
  if (!folder.empty() && writeReplayFile(folder, proof.key, replay) != STATUS_OK) {
    std::fprintf(stderr, "zevrankd: cannot keep a replay in %s\n", folder.c_str());
    return STATUS_FAILED;
  }
  const int32_t status = submit();
  // outcome is a reference that submit() fills, so it is read only now; SAME_REPLAY and
  // SAME_PASSWORD can come with STATUS_OK and still have to drop the file.
  if (!folder.empty() && (status != STATUS_OK || outcome != SubmitOutcome::QUEUED)) removeReplayFile(folder, proof.key);
  return status;
}

}  // namespace zev::rankd
