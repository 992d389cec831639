// compare.mjs - how two frames of the same size differ, pixel by pixel.
//
//   node web/drive/compare.mjs A.png B.png [TOLERANCE]   prints the figures as JSON
//
// A pixel "differs" when any channel differs at all, and is "beyond" when any channel differs by
// more than the tolerance.
import {readFileSync} from "node:fs";
import {decodePng} from "./png.mjs";

export function compareFrames(a, b, tolerance) {
  if (a.width !== b.width || a.height !== b.height) throw new Error(`sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`);
  const pixels = a.width * a.height;
  let differing = 0, beyond = 0, largest = 0, sum = 0;
  for (let p = 0; p < pixels; p++) {
    let worst = 0;
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a.rgb[p * 3 + c] - b.rgb[p * 3 + c]);
      sum += d;
      if (d > worst) worst = d;
    }
    if (worst > 0) differing++;
    if (worst > tolerance) beyond++;
    if (worst > largest) largest = worst;
  }
  return {
    pixels, differing, beyond, beyondShare: beyond / pixels, largest,
    meanChannelDifference: sum / (pixels * 3),
  };
}

export function comparePngFiles(pathA, pathB, tolerance) {
  return compareFrames(decodePng(readFileSync(pathA)), decodePng(readFileSync(pathB)), tolerance);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [a, b, tolerance] = process.argv.slice(2);
  if (!a || !b) {
    console.error("usage: node compare.mjs A.png B.png [TOLERANCE]");
    process.exit(2);
  }
  console.log(JSON.stringify(comparePngFiles(a, b, Number(tolerance || 0))));
}
