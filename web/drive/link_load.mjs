// link_load.mjs - the page opened over emulated phone links: seconds until NINJA! can be pressed,
// and the bytes on the wire, per file and in all, before NINJA! and once everything has arrived.
//
//   node web/drive/link_load.mjs SITE_DIR [--runs N]
//
// Chromium's own network emulation (latency per request, throughput shared by every request) on
// our server, gzip where it helps as a web server would. The clock is the page's: from the start
// of navigation to the moment NINJA! stops being disabled. Also a module: measureLinkLoads(siteDir).
import {startServer} from "./serve.mjs";
import {launchBrowser, waitForReadyDialog} from "./browser.mjs";
import {pathToFileURL} from "node:url";

export const links = [
  {name: "10 Mbit/s, 70 ms", bitsPerSecond: 10e6, latencyMs: 70},
  {name: "1.6 Mbit/s, 150 ms (slow 3G)", bitsPerSecond: 1.6e6, latencyMs: 150},
];

// When #ninja loses its disabled attribute, in the page's clock (0 = navigation start).
function watchNinja() {
  window.quilloxNinjaReadyAt = null;
  const watch = () => {
    const ninja = document.getElementById("ninja");
    if (!ninja) return;
    new MutationObserver(() => {
      if (!ninja.disabled && window.quilloxNinjaReadyAt === null) window.quilloxNinjaReadyAt = performance.now();
    }).observe(ninja, {attributes: true, attributeFilter: ["disabled"]});
  };
  document.addEventListener("DOMContentLoaded", watch);
}

// Everything the page fetches has arrived (loading.js's list, and no request left in flight).
async function waitForEverything(page, requestsInFlight, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const loaded = await page.evaluate(() => {
      const loading = window.quillox && window.quillox.loading;
      const arrived = (file) => file.state === "done" || file.state === "missing";
      // The files the show needs at its start, and the pictures fetched while it plays.
      return !!loading && loading.files.length > 0 && loading.files.every(arrived) && (loading.later || []).every(arrived);
    });
    if (loaded && requestsInFlight() === 0) return;
    if (Date.now() > until) throw new Error("the page did not finish loading its files");
    await page.waitForTimeout(250);
  }
}

// A new page of `browser` (browser.mjs's) whose requests go over `link`.
export async function pageOnLink(browser, link) {
  const page = await browser.context.newPage();
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: link.latencyMs,
    downloadThroughput: link.bitsPerSecond / 8, uploadThroughput: link.bitsPerSecond / 8,
  });
  return page;
}

async function measureOne(siteDir, link) {
  const {url, server} = await startServer(siteDir);
  const browser = await launchBrowser();
  try {
    const page = await pageOnLink(browser, link);
    const files = new Map();   // path -> bytes on the wire (body as sent, compressed or not)
    const beforeNinja = new Set();
    let inFlight = 0;
    let ninjaSeen = false;
    page.on("request", () => inFlight++);
    page.on("requestfailed", () => inFlight--);
    page.on("requestfinished", async (request) => {
      const path = new URL(request.url()).pathname;
      const sizes = await request.sizes().catch(() => null);
      if (sizes) files.set(path, sizes.responseBodySize + sizes.responseHeadersSize);
      if (!ninjaSeen) beforeNinja.add(path);
      inFlight--;
    });
    await page.addInitScript(watchNinja);
    await page.goto(url);
    await waitForReadyDialog(page, 600000);
    ninjaSeen = true;
    const seconds = (await page.evaluate(() => window.quilloxNinjaReadyAt)) / 1000;
    await waitForEverything(page, () => inFlight, 600000);
    const sum = (paths) => [...paths].reduce((total, path) => total + (files.get(path) || 0), 0);
    return {link: link.name, secondsToNinja: seconds, bytesBeforeNinja: sum(beforeNinja), bytesInAll: sum(files.keys()),
      files: Object.fromEntries([...files].sort((a, b) => b[1] - a[1]))};
  } finally {
    await browser.close();
    server.close();
  }
}

export async function measureLinkLoads(siteDir, runs = 1) {
  const results = [];
  for (const link of links) {
    const tries = [];
    for (let run = 0; run < runs; run++) tries.push(await measureOne(siteDir, link));
    tries.sort((a, b) => a.secondsToNinja - b.secondsToNinja);
    results.push({...tries[Math.floor(tries.length / 2)], allSeconds: tries.map((t) => t.secondsToNinja)});
  }
  return results;
}

export function formatLinkLoads(results) {
  const mb = (bytes) => (bytes / 1e6).toFixed(2) + " MB";
  const lines = ["Loading over emulated links (bytes on the wire: bodies as sent, with their headers):"];
  for (const result of results) {
    lines.push(`  ${result.link}: NINJA! ready after ${result.secondsToNinja.toFixed(1)} s` +
      (result.allSeconds.length > 1 ? ` (runs: ${result.allSeconds.map((s) => s.toFixed(1)).join(", ")})` : "") +
      `; ${mb(result.bytesBeforeNinja)} before it, ${mb(result.bytesInAll)} in all`);
  }
  lines.push("  per file:");
  for (const [path, bytes] of Object.entries(results[0].files)) lines.push(`    ${String(bytes).padStart(9)}  ${path}`);
  return lines.join("\n");
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const args = process.argv.slice(2);
  const runsAt = args.indexOf("--runs");
  const runs = runsAt >= 0 ? Number(args[runsAt + 1]) : 1;
  const [siteDir] = args.filter((arg, i) => !arg.startsWith("--") && (runsAt < 0 || i !== runsAt + 1));
  if (!siteDir || !(runs >= 1)) {
    console.error("usage: node link_load.mjs SITE_DIR [--runs N]");
    process.exit(2);
  }
  const results = await measureLinkLoads(siteDir, runs);
  console.log(formatLinkLoads(results));
  if (args.includes("--json")) console.log(JSON.stringify(results, null, 2));
}
