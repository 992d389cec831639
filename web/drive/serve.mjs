// serve.mjs - serves the built page (build-web/site) on 127.0.0.1 only, compressed where it helps.
//
//   node web/drive/serve.mjs SITE_DIR [PORT]     prints the address; Ctrl-C stops it
//
// Also a module: startServer(siteDir, port, headers) resolves to {url, server, bytesSent()} for the
// tests, which count what a viewer's browser would transfer; headers go with every file (such as
// a host's Content-Security-Policy).
import {createServer} from "node:http";
import {readFile, stat} from "node:fs/promises";
import {extname, join, normalize, resolve, sep} from "node:path";
import {gzipSync} from "node:zlib";
import {pathToFileURL} from "node:url";

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".json": "application/json", ".wasm": "application/wasm", ".bmp": "image/bmp", ".ogg": "audio/ogg",
  ".pak": "application/octet-stream", ".3ds": "application/octet-stream", ".png": "image/png",
  ".webp": "image/webp", ".song": "text/plain; charset=utf-8",
};
// Already compressed: gzip would only cost time.
const storedAsIs = new Set([".ogg", ".png", ".webp"]);

export function startServer(siteDir, port = 0, extraHeaders = {}) {
  const root = resolve(siteDir);
  const compressed = new Map();   // path -> gzip bytes, made once per file
  let bytesSent = 0;
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
      const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
      // Nothing outside the site, whatever the request says.
      if (file !== root && !file.startsWith(root + sep)) throw Object.assign(new Error("outside"), {code: "ENOENT"});
      const about = await stat(file);
      if (!about.isFile()) throw Object.assign(new Error("not a file"), {code: "ENOENT"});
      const type = types[extname(file)] || "application/octet-stream";
      const gzip = !storedAsIs.has(extname(file)) && /\bgzip\b/.test(request.headers["accept-encoding"] || "");
      // As a static host's: the browser keeps its copy and asks whether it is still current. The page
      // relies on that: it fetches quillox.js, checks it, then runs it from the same address.
      const tag = `W/"${Math.floor(about.mtimeMs).toString(16)}-${about.size.toString(16)}${gzip ? "-gz" : ""}"`;
      const headers = {"Content-Type": type, "Cache-Control": "no-cache", "ETag": tag, ...extraHeaders};
      if (!storedAsIs.has(extname(file))) headers["Vary"] = "Accept-Encoding";
      if ((request.headers["if-none-match"] || "").split(/\s*,\s*/).includes(tag)) {
        response.writeHead(304, headers);
        response.end();
        return;
      }
      let body = await readFile(file);
      if (gzip) {
        if (!compressed.has(file)) compressed.set(file, gzipSync(body, {level: 9}));
        body = compressed.get(file);
        headers["Content-Encoding"] = "gzip";
      }
      headers["Content-Length"] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === "HEAD" ? undefined : body);
      bytesSent += body.length;
    } catch (error) {
      const missing = error.code === "ENOENT" || error.code === "ENOTDIR";
      response.writeHead(missing ? 404 : 500, {"Content-Type": "text/plain; charset=utf-8"});
      response.end(missing ? "not found\n" : "server error\n");
    }
  });
  return new Promise((resolvePromise, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      const url = `http://127.0.0.1:${server.address().port}/`;
      resolvePromise({url, server, bytesSent: () => bytesSent});
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [siteDir, port] = process.argv.slice(2);
  if (!siteDir) {
    console.error("usage: node serve.mjs SITE_DIR [PORT]");
    process.exit(2);
  }
  const {url} = await startServer(siteDir, Number(port || 8080)).catch((error) => {
    console.error(`quillox: cannot serve on 127.0.0.1:${port || 8080}: ${error.message}`);
    process.exit(1);
  });
  console.log(`Quillox is served at ${url} (Ctrl-C stops it)`);
}
