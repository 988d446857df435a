/*
 * Turns a sound file, taken from an open file or from memory, into interleaved samples.
 * openSoundReader has to succeed first: it checks the header, sizes the buffers and leaves the
 * source at the first sample data. readSoundFrames then copies PCM or decodes block after block,
 * with each channel's predictor state carried in the reader from one block to the next, so blocks
 * must be read in order. readSound wraps these steps for a whole sound.
 */
#include "sfx/sound_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/endian.h"
#include "common/status.h"
#include "sfx/sound_codec.h"

namespace zev {
namespace {

int32_t readBytes(SoundSource& source, uint32_t count, uint8_t* out) {
  if (source.file != INVALID_FILE) {
    uint32_t got = fileRead(source.file, count, out);
    if (got == count) return STATUS_OK;
    int32_t status = source.file.status;
    // A short read may leave the file's status at 0; it must still count as a failure.
    return status != 0 ? status : STATUS_READ_FAILED;
  }
  // The offset is tested first, because the unsigned subtraction would wrap if it lay past the
  // end.
  if (source.offset > source.bytes.size() || source.bytes.size() - source.offset < count) {
    source.offset = source.bytes.size();
    return STATUS_READ_FAILED;
  }
  std::memcpy(out, source.bytes.data() + source.offset, count);
  source.offset += count;
  return STATUS_OK;
}

// One block of B frames for every channel, into dest (16-bit samples, channels interleaved).
int32_t decodeBlock(SoundReader& r, int16_t* dest) {
  const uint32_t frames = r.blockFrames;
  const uint32_t channels = r.header.channels;
  const uint32_t encoding = r.header.encoding;
  // Channels follow one another within a block, each with its own head and codes. Their order
  // matters for mid/side, where channel 1 adjusts the samples channel 0 has just written to dest.
  for (uint32_t k = 0; k < channels; ++k) {
    uint8_t head[3];
    if (int32_t status = readBytes(r.source, 3, head); status != STATUS_OK) return status;
    // The high half of the byte is the code width and the low half the shift: 0x53 means 5-bit
    // codes shifted by 3.
    const uint32_t n = head[0] >> 4;
    const uint32_t shift = head[0] & 15;
    const auto base = static_cast<int16_t>(readBe16(head + 1));
    // Must come before the codes are read, since blockBuffer has room for codes of at most
    // MAX_CODE_WIDTH bits.
    if (n > MAX_CODE_WIDTH) return STATUS_BAD_FORMAT;
    // Comes out even because the block length is a multiple of 8: 256 codes of 5 bits take 160
    // bytes.
    const uint32_t codeBytes = n * frames / 8;
    uint8_t* codes = r.blockBuffer.data();
    if (int32_t status = readBytes(r.source, codeBytes, codes); status != STATUS_OK) return status;
    codes[codeBytes] = 0;  // the window below may look one byte past the last code
    const uint32_t mask = (1u << n) - 1;
    SoundChannelState& st = r.state[k];
    for (uint32_t i = 0; i < frames; ++i) {
      uint32_t bit = i * n;
      uint32_t window = (uint32_t{codes[bit >> 3]} << 8) | codes[(bit >> 3) + 1];
      // Codes are packed from the highest bit down. With n = 5, code 3 starts at bit 15, so the
      // window holds bytes 1 and 2 and moves right by 16 - 5 - 7 = 4. A code has at most 8 bits
      // and starts at most 7 bits into a byte, so two bytes always cover it. Width 0 stores no
      // codes, and the samples follow from base and prediction alone.
      uint32_t c = n ? (window >> (16 - n - (bit & 7))) & mask : 0;
      codec::applyValue(encoding, k, shift, codec::codeValue(c, n, shift), base, st, dest + std::size_t{i} * channels);
    }
  }
  return STATUS_OK;
}

}  // namespace

bool isBlockEncoding(uint32_t encoding) {
  return encoding == ENCODING_FPCM || encoding == ENCODING_FPCM_SUM || encoding == ENCODING_DPM1 ||
         encoding == ENCODING_DPM2;
}

bool isKnownEncoding(uint32_t encoding) { return encoding == ENCODING_PCM || isBlockEncoding(encoding); }

int32_t openSoundReader(SoundReader& reader, const SoundSource& source) {
  reader = SoundReader{};
  reader.source = source;
  uint8_t h[SOUND_HEADER_BYTES];
  if (int32_t status = readBytes(reader.source, SOUND_HEADER_BYTES, h); status != STATUS_OK) return status;
  SoundFileHeader& hd = reader.header;
  hd.encoding = readBe32(h + 8);
  if (readBe32(h) != SOUND_SIGNATURE || !isKnownEncoding(hd.encoding)) return STATUS_BAD_FORMAT;
  hd.rate = readBe32(h + 12);
  hd.bits = readBe16(h + 16);
  hd.channels = readBe16(h + 18);
  hd.frames = readBe32(h + 20);
  hd.headerValues[0] = readBe32(h + 24);
  hd.headerValues[1] = readBe32(h + 28);
  const bool block = isBlockEncoding(hd.encoding);
  // The block codecs store their block length right after the header; PCM data starts there
  // instead.
  if (block) {
    uint8_t b[2];
    if (int32_t status = readBytes(reader.source, 2, b); status != STATUS_OK) return status;
    reader.blockFrames = readBe16(b);
    if (reader.blockFrames == 0 || reader.blockFrames % 8 != 0) return STATUS_BAD_FORMAT;
  }
  if (hd.rate == 0 || hd.channels == 0 || hd.frames == 0 || hd.channels > MAX_SOUND_CHANNELS)
    return STATUS_BAD_PARAMETER;
  // The codecs decode to 16-bit samples only; other widths would not fit the decoded frames.
  if (block ? hd.bits != 16 : (hd.bits != 8 && hd.bits != 16)) return STATUS_BAD_PARAMETER;
  if (hd.encoding == ENCODING_DPM2 && hd.channels != 2) return STATUS_BAD_PARAMETER;
  // Computed in 64 bits so that a huge frame count cannot wrap to a small size. The limit also
  // lets readSound keep the byte size in 32 bits.
  if (uint64_t{hd.bits} / 8 * hd.channels * hd.frames > MAX_SOUND_BYTES) return STATUS_NO_MEMORY;
  if (block) {
    try {
      // The widest codes take one byte per frame; the extra byte is the zero that decodeBlock puts
      // after the last code.
      reader.blockBuffer.assign(std::size_t{reader.blockFrames} + 1, 0);
      reader.decodedBlock.assign(std::size_t{hd.channels} * reader.blockFrames, 0);
      reader.state.assign(hd.channels, SoundChannelState{});
    } catch (const std::bad_alloc&) {
      return STATUS_NO_MEMORY;
    }
  }
  return STATUS_OK;
}

int32_t readSoundFrames(SoundReader& reader, std::span<uint8_t> out, uint32_t frames, uint32_t& decoded) {
  decoded = 0;
  const SoundFileHeader& hd = reader.header;
  const uint64_t frameBytes = uint64_t{hd.bits} / 8 * hd.channels;
  // Dividing the buffer size avoids a product that could overflow. A frame size of 0 means the
  // reader has no valid header, as after closing.
  if (frameBytes == 0 || out.size() / frameBytes < frames) return STATUS_BAD_PARAMETER;
  if (hd.encoding == ENCODING_PCM) {
    auto bytes = static_cast<uint32_t>(frameBytes * frames);
    // PCM is read in one piece, so a failure reports no decoded frames even if some bytes arrived.
    if (int32_t status = readBytes(reader.source, bytes, out.data()); status != STATUS_OK) return status;
    if (hd.bits == 16) {
      for (uint32_t i = 0; i < bytes; i += 2) {
        // Swaps each big-endian sample into the machine's order in place; memcpy avoids any demand
        // on the buffer's alignment.
        auto v = static_cast<int16_t>(readBe16(out.data() + i));
        std::memcpy(out.data() + i, &v, 2);
      }
    }
    decoded = frames;
    return STATUS_OK;
  }
  const uint32_t b = reader.blockFrames;
  while (decoded < frames) {
    // Blocks are decoded whole and the last is cut to fit: 1000 frames in blocks of 256 take 256
    // three times, then 232. The next call starts at the following block, so a caller reading in
    // pieces asks for whole blocks until the end.
    uint32_t take = std::min(b, frames - decoded);
    if (int32_t status = decodeBlock(reader, reader.decodedBlock.data()); status != STATUS_OK) return status;
    std::memcpy(out.data() + frameBytes * decoded, reader.decodedBlock.data(), frameBytes * take);
    decoded += take;
  }
  return STATUS_OK;
}

void closeSoundReader(SoundReader& reader) { reader = SoundReader{}; }

int32_t readSound(const SoundSource& source, Sound& out) {
  out = Sound{};
  SoundReader reader;
  int32_t status = openSoundReader(reader, source);
  if (status != STATUS_OK) return status;
  const SoundFileHeader& hd = reader.header;
  // Built apart from out, which was emptied above and is filled only once every frame has been
  // decoded.
  Sound sound;
  sound.byteSize = static_cast<uint32_t>(uint64_t{hd.bits} / 8 * hd.channels * hd.frames);
  sound.rate = hd.rate;
  // Fits in 8 bits because openSoundReader refuses more than MAX_SOUND_CHANNELS.
  sound.channels = static_cast<uint8_t>(hd.channels);
  sound.bits = static_cast<uint8_t>(hd.bits);
  sound.encoding = hd.encoding;
  sound.headerValues[0] = hd.headerValues[0];
  sound.headerValues[1] = hd.headerValues[1];
  try {
    sound.samples.assign(sound.byteSize, 0);
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  }
  uint32_t decoded = 0;
  status = readSoundFrames(reader, sound.samples, hd.frames, decoded);
  closeSoundReader(reader);
  if (status != STATUS_OK) return status;
  sound.frames = decoded;
  out = std::move(sound);
  return STATUS_OK;
}

}  // namespace zev
