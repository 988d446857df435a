// make web: writes the song file as the page downloads it (song_delta.js) and checks that the
// page gets the very same bytes back. Usage: node pack_data.js SONG OUT
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { packSong, unpackSong } = require(path.join(__dirname, 'page', 'song_delta.js'));

const [song, out] = process.argv.slice(2);
const original = fs.readFileSync(song);
const packed = packSong(original);
if (!Buffer.from(unpackSong(packed)).equals(original)) {
  console.error(`pack_data: ${song} does not come back the same`);
  process.exit(1);
}
fs.writeFileSync(out, packed);
