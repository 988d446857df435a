// zevdata sound: sound effect files (.csf) from WAV files and recipes, and back.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/status.h"
#include "files/file_layer.h"
#include "sfx/sound_encoder.h"
#include "sfx/sound_file.h"
#include "sfx/wav_file.h"
#include "tools/data/commands.h"
#include "tools/data/sfx_synth.h"

namespace zev::data {
namespace {

// Converts between WAV and sound effect files, describes a sound file, and makes a WAV from a
// recipe. soundCommand strips the command word and calls one handler. Input passes through
// readInput, limited to 256 MiB here, and output through writeOutput; both print their own
// message, so callers just return 1. encode and decode meet in PcmAudio, the form that parseWav
// fills and wavBytes writes, while decode and info share loadSound. Exit status 2 means wrong
// arguments, 1 a failed step.
constexpr uint64_t MAX_INPUT_BYTES = 256u << 20;

int usage() {
  std::fprintf(stderr,
               "usage: zevdata sound encode IN.wav OUT.csf [--encoding PCM_|FPCM|fPCM|DPM1|DPM2|auto] [--block N]\n"
               "       zevdata sound decode IN.csf OUT.wav\n"
               "       zevdata sound info IN.csf\n"
               "       zevdata sound synth RECIPE OUT.wav\n");
  return 2;
}

// Takes the highest byte first: 0x44504D31 gives "DPM1". Bytes outside 32 to 126 become '?', so a
// damaged tag cannot send control characters to the terminal.
std::string tagText(uint32_t tag) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>(tag >> (24 - 8 * i));
    s[i] = c >= 32 && c < 127 ? c : '?';
  }
  return s;
}

bool readInput(const std::string& path, std::vector<uint8_t>& out) {
  int32_t status = readWholeFile(path, out, MAX_INPUT_BYTES);
  if (status == 0) return true;
  // Positive codes have wording in the file layer; the others get a general text.
  std::fprintf(stderr, "zevdata: cannot read %s (%s)\n", path.c_str(),
               status > 0 ? fileStatusReason(status) : "read failed");
  return false;
}

bool writeOutput(const std::string& path, const std::vector<uint8_t>& bytes) {
  int32_t status = replaceFileContents(path, bytes);
  if (status == 0) return true;
  std::fprintf(stderr, "zevdata: cannot write %s (%s)\n", path.c_str(),
               status > 0 ? fileStatusReason(status) : "write failed");
  return false;
}

// Words the codes of the WAV and sound parsers. Failures to read the file itself have already been
// reported by readInput.
const char* statusText(int32_t status) {
  switch (status) {
    case STATUS_BAD_FORMAT: return "not a valid file of this kind";
    case STATUS_BAD_PARAMETER: return "impossible header values";
    case STATUS_READ_FAILED: return "the file ends early";
    case STATUS_NO_MEMORY: return "too large";
    default: return "cannot be read";
  }
}

int encode(const Args& args) {
  if (args.size() < 2) return usage();
  std::string encodingName = "auto";
  // 0 stands for "no --block given"; the option itself cannot set it, as 0 is refused below.
  long block = 0;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--encoding" && i + 1 < args.size()) {
      encodingName = args[++i];
    } else if (args[i] == "--block" && i + 1 < args.size()) {
      char* end = nullptr;
      block = std::strtol(args[++i].c_str(), &end, 10);
      // Trailing text, zero, negative and oversized numbers all fail here. 65528 is the largest
      // multiple of 8 that fits the uint16_t casts below.
      if (*end || block <= 0 || block > 65528 || block % 8) {
        std::fprintf(stderr, "zevdata: --block wants a multiple of 8 from 8 to 65528\n");
        return 2;
      }
    } else {
      return usage();
    }
  }
  std::vector<uint8_t> wav;
  if (!readInput(args[0], wav)) return 1;
  PcmAudio audio;
  if (int32_t status = parseWav(wav, audio); status != STATUS_OK) {
    std::fprintf(stderr, "zevdata: %s: %s (plain 8- or 16-bit PCM WAV wanted)\n", args[0].c_str(), statusText(status));
    return 1;
  }
  if (audio.samples.empty()) {
    std::fprintf(stderr, "zevdata: %s holds no samples\n", args[0].c_str());
    return 1;
  }
  EncodedSound out;
  int32_t status;
  // The block size is passed on as it is, including 0 when none was given.
  if (encodingName == "auto") {
    status = encodeSmallest(audio, static_cast<uint16_t>(block), out);
  } else {
    uint32_t encoding = 0;
    // The name is compared with the text of each tag, so case matters: FPCM and fPCM are different
    // encodings.
    for (uint32_t e : {ENCODING_PCM, ENCODING_FPCM, ENCODING_FPCM_SUM, ENCODING_DPM1, ENCODING_DPM2})
      if (encodingName == tagText(e)) encoding = e;
    if (!encoding) {
      std::fprintf(stderr, "zevdata: unknown encoding '%s'\n", encodingName.c_str());
      return 2;
    }
    // Checked once the WAV is read, since the channel count comes from it.
    if (encoding == ENCODING_DPM2 && audio.channels != 2) {
      std::fprintf(stderr, "zevdata: DPM2 codes stereo sounds only\n");
      return 1;
    }
    // A named encoding gets the default block size when --block is absent.
    status = encodeSound(audio, encoding, static_cast<uint16_t>(block ? block : DEFAULT_BLOCK_FRAMES), out);
  }
  if (status != STATUS_OK) {
    std::fprintf(stderr, "zevdata: %s cannot be encoded (status %d)\n", args[0].c_str(), status);
    return 1;
  }
  if (!writeOutput(args[1], out.file)) return 1;
  std::printf("%s: %s", args[1].c_str(), tagText(out.encoding).c_str());
  // Encodings that report no block size leave this part out.
  if (out.blockFrames) std::printf(", blocks of %u frames", out.blockFrames);
  // samples holds the values of all channels, so dividing by the channel count gives frames: 2000
  // values in stereo are 1000 frames.
  std::printf(", %u-bit, %u channel(s), %u Hz, %zu frames, %zu bytes, ", out.bits, audio.channels, audio.rate,
              audio.samples.size() / audio.channels, out.file.size());
  if (out.exact)
    std::printf("exact\n");
  else
    std::printf("%u block(s) approximated, largest error %d\n", out.inexactBlocks, out.largestError);
  return 0;
}

// Reads and parses a sound file and prints the reason for a failure, so decode and info need no
// message of their own.
bool loadSound(const std::string& path, Sound& sound) {
  std::vector<uint8_t> bytes;
  if (!readInput(path, bytes)) return false;
  SoundSource source;
  source.bytes = bytes;
  if (int32_t status = readSound(source, sound); status != STATUS_OK) {
    std::fprintf(stderr, "zevdata: %s: %s (status %d)\n", path.c_str(), statusText(status), status);
    return false;
  }
  return true;
}

int decode(const Args& args) {
  if (args.size() != 2) return usage();
  Sound sound;
  if (!loadSound(args[0], sound)) return 1;
  // The rate is in 1/65536 Hz and the WAV takes whole hertz. Below 1 Hz the shift would leave a
  // rate of 0; above it the fraction is dropped, so 22050.5 Hz becomes 22050.
  if ((sound.rate >> 16) == 0) {
    std::fprintf(stderr, "zevdata: %s: a rate below 1 Hz has no WAV form\n", args[0].c_str());
    return 1;
  }
  PcmAudio audio;
  audio.rate = sound.rate >> 16;
  audio.channels = sound.channels;
  audio.bits = sound.bits;
  // The frame count is widened first so that the product is worked out in size_t.
  audio.samples.resize(std::size_t{sound.frames} * sound.channels);
  for (std::size_t i = 0; i < audio.samples.size(); ++i) {
    if (sound.bits == 8) {
      // 8-bit samples are unsigned around 128 and are spread over the 16-bit range: 0 becomes
      // -32768, 128 becomes 0 and 255 becomes 32512. audio.bits still says 8.
      audio.samples[i] = static_cast<int16_t>((int32_t{sound.samples[i]} - 128) * 256);
    } else {
      int16_t v;
      // The samples are held as bytes, so sample i starts at byte 2 * i; memcpy reads it without
      // relying on alignment.
      std::memcpy(&v, sound.samples.data() + 2 * i, 2);
      audio.samples[i] = v;
    }
  }
  return writeOutput(args[1], wavBytes(audio)) ? 0 : 1;
}

int info(const Args& args) {
  if (args.size() != 1) return usage();
  Sound sound;
  if (!loadSound(args[0], sound)) return 1;
  // Unlike decode, this keeps the fraction of the rate, and the two header values are shown raw in
  // hexadecimal.
  std::printf("encoding %s\nrate %.4f Hz\nbits %u\nchannels %u\nframes %u\nseconds %.4f\nvalues %08X %08X\n",
              tagText(sound.encoding).c_str(), sound.rate / 65536.0, sound.bits, sound.channels, sound.frames,
              sound.frames / (sound.rate / 65536.0), sound.headerValues[0], sound.headerValues[1]);
  return 0;
}

int synth(const Args& args) {
  if (args.size() != 2) return usage();
  std::vector<uint8_t> text;
  if (!readInput(args[0], text)) return 1;
  SynthRecipe recipe;
  std::string error;
  // The view points into text and has no terminator, so its length marks the end and text must
  // stay alive while it is used.
  if (!parseRecipe(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), recipe, error)) {
    std::fprintf(stderr, "zevdata: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  return writeOutput(args[1], wavBytes(synthesize(recipe))) ? 0 : 1;
}

}  // namespace

int soundCommand(const Args& args) {
  if (args.empty()) return usage();
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "encode") return encode(rest);
  if (args[0] == "decode") return decode(rest);
  if (args[0] == "info") return info(rest);
  if (args[0] == "synth") return synth(rest);
  return usage();
}

}  // namespace zev::data
