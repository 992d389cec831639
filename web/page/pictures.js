// pictures.js - the pictures as the show takes them: BMP bytes, made from the lossless WebP the page
// downloads (a third of the gzip'd BMP's size).
//
//   const bytes = await quilloxPictures.bitmapBytes(entry, webpBytes, fetchOnDemand)
//
// entry.bmp is the BMP the WebP was made from: its header, size and SHA-256 digest. The browser
// decodes the WebP; the BMP is rebuilt from its pixels under that header and must have the BMP's
// digest, so the show gets the BMP byte for byte. Should the browser decode it otherwise (or not
// at all), the BMP itself is fetched: slower, never wrong. Resolves to the BMP's bytes, or to
// {missing} as loading.js gives it. Main thread only.
"use strict";

window.quilloxPictures = (() => {
  const fromHex = (hex) => Uint8Array.from(hex.match(/../g), (pair) => parseInt(pair, 16));

  // The pixels as RGBA rows, top row first; null when the browser cannot decode it.
  async function decode(webpBytes) {
    try {
      const image = await createImageBitmap(new Blob([webpBytes], {type: "image/webp"}),
        {colorSpaceConversion: "none", premultiplyAlpha: "none"});
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext("2d", {colorSpace: "srgb", willReadFrequently: true});
      context.drawImage(image, 0, 0);
      image.close();
      return context.getImageData(0, 0, canvas.width, canvas.height);
    } catch (error) {
      return null;
    }
  }

  // A 24-bit BMP under the original header: bottom row first, blue-green-red, rows padded to 4.
  function rebuild(header, pixels) {
    const view = new DataView(header.buffer);
    const offset = view.getUint32(10, true);
    const width = view.getInt32(18, true);
    const height = view.getInt32(22, true);
    const rows = Math.abs(height);
    if (width !== pixels.width || rows !== pixels.height) return null;
    const stride = (width * 3 + 3) & ~3;
    const bytes = new Uint8Array(offset + stride * rows);
    bytes.set(header);
    const rgba = pixels.data;
    for (let y = 0; y < rows; y++) {
      const target = offset + (height > 0 ? rows - 1 - y : y) * stride;
      for (let x = 0; x < width; x++) {
        const source = (y * width + x) * 4;
        bytes[target + x * 3] = rgba[source + 2];
        bytes[target + x * 3 + 1] = rgba[source + 1];
        bytes[target + x * 3 + 2] = rgba[source];
      }
    }
    return bytes;
  }

  async function bitmapBytes(entry, webpBytes, fetchOnDemand) {
    const bmp = entry.bmp;
    const pixels = await decode(webpBytes);
    const bytes = pixels && rebuild(fromHex(bmp.header), pixels);
    if (bytes && bytes.length === bmp.size && (await window.quilloxLoading.sha256(bytes)) === bmp.sha256) {
      return {bytes};
    }
    console.warn("quillox: the browser's decoding of " + entry.url + " is not the picture; fetching " + bmp.url);
    return fetchOnDemand({kind: "bitmap", url: bmp.url, size: bmp.size, sha256: bmp.sha256});
  }

  return {bitmapBytes, decode, rebuild, fromHex};
})();
