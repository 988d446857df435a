// The song file (zev.ixm) as the page downloads it: the sample data of its SMPD chunks delta
// coded (each value less the one before it, 16-bit values as such), which brotli packs far
// tighter than the samples themselves. unpackSong gives back the very bytes packSong was given.
// Used by the page (as zevSongDelta) and, under node, by make web (pack_data.js).
(function (root) {
  'use strict';

  function u32be(bytes, at) {
    return ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
  }

  function tag(bytes, at) { return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]); }

  // Each value of the run is replaced: packing by its difference to the value before, unpacking by
  // the running sum; 8-bit and 16-bit little-endian values wrap as the game's integers do.
  function delta(out, start, end, wide, unpack) {
    let previous = 0;
    if (wide) {
      for (let i = start; i + 1 < end; i += 2) {
        const value = out[i] | (out[i + 1] << 8);
        const result = unpack ? (value + previous) & 0xFFFF : (value - previous) & 0xFFFF;
        previous = unpack ? result : value;
        out[i] = result & 0xFF;
        out[i + 1] = result >> 8;
      }
    } else {
      for (let i = start; i < end; i++) {
        const value = out[i];
        const result = unpack ? (value + previous) & 0xFF : (value - previous) & 0xFF;
        previous = unpack ? result : value;
        out[i] = result;
      }
    }
  }

  // Walks the chunks as the song loader does; whatever does not parse is left as it is.
  function transform(bytes, unpack) {
    const out = new Uint8Array(bytes);
    if (out.length < 4) return out;
    const tunes = u32be(out, 0);
    let at = 4 + 2 * tunes;
    if (tunes > 0xFFFF || at + 12 > out.length || tag(out, at) !== 'QRX3') return out;
    at += 12;
    while (at + 8 <= out.length) {
      const size = u32be(out, at + 4);
      const payload = at + 8;
      const end = payload + size;
      if (end > out.length) break;
      if (tag(out, at) === 'SMPD' && size >= 8) {
        const format = tag(out, payload + 4);
        if (format === 'PCM2' || format === 'PCM1') delta(out, payload + 8, end, format === 'PCM2', unpack);
      }
      at = end;
    }
    return out;
  }

  const api = {
    packSong: function (bytes) { return transform(bytes, false); },
    unpackSong: function (bytes) { return transform(bytes, true); },
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.zevSongDelta = api;
})(this);
