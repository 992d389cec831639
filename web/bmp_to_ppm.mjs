// bmp_to_ppm.mjs - a 24-bit BMP's pixels as a binary PPM, for cwebp (which does not read BMP).
//
//   node web/bmp_to_ppm.mjs IN.bmp OUT.ppm
//
// Exactly the pictures our tools write: uncompressed, 24 bits, rows bottom-up (or top-down for a
// negative height), each padded to 4 bytes. Anything else is refused, never guessed at.
import {readFileSync, writeFileSync} from "node:fs";

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error("usage: node bmp_to_ppm.mjs IN.bmp OUT.ppm");
  process.exit(2);
}
const bmp = readFileSync(input);
const fail = (why) => {
  console.error(`bmp_to_ppm: ${input}: ${why}`);
  process.exit(1);
};
if (bmp.length < 54 || bmp.toString("latin1", 0, 2) !== "BM") fail("not a BMP file");
const offset = bmp.readUInt32LE(10);
const width = bmp.readInt32LE(18);
const height = bmp.readInt32LE(22);
const bits = bmp.readUInt16LE(28);
const compression = bmp.readUInt32LE(30);
if (bits !== 24 || compression !== 0 || width <= 0 || height === 0) fail("not an uncompressed 24-bit picture");
const rows = Math.abs(height);
const stride = (width * 3 + 3) & ~3;
if (offset + stride * rows > bmp.length) fail("its pixels are cut short");
const header = Buffer.from(`P6\n${width} ${rows}\n255\n`, "latin1");
const pixels = Buffer.alloc(width * rows * 3);
for (let y = 0; y < rows; y++) {
  const source = offset + (height > 0 ? rows - 1 - y : y) * stride;
  for (let x = 0; x < width; x++) {
    pixels[(y * width + x) * 3] = bmp[source + x * 3 + 2];
    pixels[(y * width + x) * 3 + 1] = bmp[source + x * 3 + 1];
    pixels[(y * width + x) * 3 + 2] = bmp[source + x * 3];
  }
}
writeFileSync(output, Buffer.concat([header, pixels]));
