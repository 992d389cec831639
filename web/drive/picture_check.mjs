// picture_check.mjs - a picture as the page itself makes it from its WebP, for the tests that
// compare it with the BMP it was made from (in Chromium, tests/web/pictures_test.mjs; in Firefox,
// tests/web/firefox_test.mjs).
//
//   await openPictureCheck(page, siteUrl)           the page's pictures.js, on the site
//   const {bytes} or {error} = await rebuiltPicture(page, entry)
//                                                   the BMP pictures.js rebuilds from the decoded
//                                                   WebP of a manifest entry

export async function openPictureCheck(page, url) {
  await page.goto(url + "manifest.json");
  await page.addScriptTag({url: "loading.js"});
  await page.addScriptTag({url: "pictures.js"});
}

export async function rebuiltPicture(page, entry) {
  const rebuilt = await page.evaluate(async (entry) => {
    const webp = new Uint8Array(await (await fetch(entry.url)).arrayBuffer());
    const pixels = await window.quilloxPictures.decode(webp);
    if (!pixels) return {error: "the browser did not decode it"};
    const bytes = window.quilloxPictures.rebuild(window.quilloxPictures.fromHex(entry.bmp.header), pixels);
    if (!bytes) return {error: `decoded as ${pixels.width}x${pixels.height}, not the BMP's size`};
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return {base64: btoa(binary)};
  }, entry);
  return rebuilt.error ? rebuilt : {bytes: Buffer.from(rebuilt.base64, "base64")};
}
