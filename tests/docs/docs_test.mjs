// docs_test.mjs - the pages a reader follows stay true to the tree and to the program.
//
//   node docs_test.mjs CASE SOURCE_DIR [QUILLOX_PROGRAM]
//
// Cases:
//   links  every relative link and picture in the tree's Markdown pages (README.md, docs/, each
//          tool's README...) names a file that exists, and a #section names a heading of that page;
//          pages move between folders, and a link left pointing at the old place is easy to miss
//   help   the synopsis in docs/command-line.md is, line for line, the one `quillox --help` prints
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {existsSync, readFileSync, readdirSync, statSync} from "node:fs";
import {dirname, join, relative, resolve, sep} from "node:path";

const [testCase, sourceArgument, program] = process.argv.slice(2);
const cases = {links, help, packages};
if (!cases[testCase] || !sourceArgument || (testCase === "help" && !program)) {
  console.error(`usage: node docs_test.mjs ${Object.keys(cases).join("|")} SOURCE_DIR [QUILLOX_PROGRAM]`);
  process.exit(2);
}
const sourceDir = resolve(sourceArgument);

// Build trees, installed npm packages and the site copies inside them hold pages that are not ours.
function isOwnFolder(name) {
  return !name.startsWith(".") && !name.startsWith("build") && name !== "node_modules" && name !== "dist";
}

function markdownPages(dir = sourceDir) {
  const pages = [];
  for (const entry of readdirSync(dir, {withFileTypes: true})) {
    const path = join(dir, entry.name);
    if (entry.isDirectory() && isOwnFolder(entry.name)) pages.push(...markdownPages(path));
    else if (entry.isFile() && entry.name.endsWith(".md")) pages.push(path);
  }
  return pages;
}

// The lines a reader sees as prose: fenced and indented code blocks are examples, not links.
function proseLines(text) {
  const lines = [];
  let fenced = false;
  let previousBlank = true;
  let inIndentedBlock = false;
  for (const line of text.split("\n")) {
    if (/^\s*```/.test(line)) {
      fenced = !fenced;
      continue;
    }
    const blank = line.trim() === "";
    if (!blank && /^( {4}|\t)/.test(line) && (previousBlank || inIndentedBlock) && !fenced) {
      inIndentedBlock = true;
    } else if (!blank) {
      inIndentedBlock = false;
    }
    if (!fenced && !inIndentedBlock) lines.push(line);
    previousBlank = blank;
  }
  return lines;
}

// The anchors a Markdown renderer gives a page's headings (lower case, punctuation dropped, spaces
// as hyphens, a repeated heading numbered).
function headingAnchors(text) {
  const anchors = new Set();
  const seen = new Map();
  for (const line of proseLines(text)) {
    const heading = /^#{1,6}\s+(.*?)\s*#*\s*$/.exec(line);
    if (!heading) continue;
    const base = heading[1].toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, "").replace(/\s/g, "-");
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    anchors.add(count === 0 ? base : `${base}-${count}`);
  }
  return anchors;
}

function linkTargets(text) {
  const targets = [];
  for (const line of proseLines(text)) {
    const withoutCode = line.replace(/`[^`]*`/g, "");
    for (const match of withoutCode.matchAll(/!?\[[^\]]*\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)/g)) {
      targets.push(match[1]);
    }
  }
  return targets;
}

function brokenLinks(page) {
  const text = readFileSync(page, "utf8");
  const problems = [];
  for (const target of linkTargets(text)) {
    if (/^[a-z][a-z0-9+.-]*:/i.test(target)) continue;   // a web address or mail link
    const [pathPart, anchor] = target.split("#", 2);
    const file = pathPart === "" ? page : resolve(dirname(page), decodeURIComponent(pathPart));
    const where = `${relative(sourceDir, page)}: ${target}`;
    if (file !== sourceDir && !file.startsWith(sourceDir + sep)) {
      problems.push(`${where} leads out of the source tree`);
    } else if (!existsSync(file)) {
      problems.push(`${where} names no file (${relative(sourceDir, file)})`);
    } else if (anchor !== undefined) {
      if (!file.endsWith(".md") || statSync(file).isDirectory()) {
        problems.push(`${where} has a #section but does not lead to a Markdown page`);
      } else if (!headingAnchors(readFileSync(file, "utf8")).has(anchor)) {
        problems.push(`${where}: ${relative(sourceDir, file)} has no heading for #${anchor}`);
      }
    }
  }
  return problems;
}

function links() {
  const pages = markdownPages();
  assert.ok(pages.includes(join(sourceDir, "README.md")), "README.md was not among the pages found");
  assert.ok(pages.some(page => page.startsWith(join(sourceDir, "docs") + sep)), "no page in docs/ was found");
  const problems = pages.flatMap(brokenLinks);
  assert.deepEqual(problems, [], `broken links:\n${problems.join("\n")}`);
  console.log(`links: ${pages.length} pages, ${pages.flatMap(p => linkTargets(readFileSync(p, "utf8"))).length} links, all resolve`);
}

// The documented synopsis: the indented block of `quillox ...` lines under the page's title.
function documentedSynopsis() {
  const page = readFileSync(join(sourceDir, "docs", "command-line.md"), "utf8");
  const lines = [];
  for (const line of page.split("\n")) {
    if (/^ {4}quillox\b/.test(line)) lines.push(line.trim());
    else if (lines.length > 0 && line.trim() !== "") break;
  }
  assert.ok(lines.length > 0, "docs/command-line.md has no synopsis (indented lines starting with quillox)");
  return lines;
}

function help() {
  const usage = execFileSync(program, ["--help"], {encoding: "utf8"});
  const printed = usage.split("\n")
    .map(line => line.replace(/^usage:/, "").trim())
    .filter(line => line.startsWith("quillox "));
  assert.ok(printed.length > 0, `quillox --help printed no synopsis:\n${usage}`);
  assert.deepEqual(documentedSynopsis(), printed,
    "docs/command-line.md's synopsis differs from quillox --help's: update the page with the option");
  console.log(`help: ${printed.length} synopsis lines agree`);
}

// The tarball's readers are told which packages to install: docs/install.md's `sudo apt install`
// line must name exactly packaging/runtime-packages, which the release check installs in a clean
// root before it runs the tarball there.
function packages() {
  const listed = readFileSync(join(sourceDir, "packaging", "runtime-packages"), "utf8").split("\n")
    .map(line => line.trim()).filter(line => line !== "" && !line.startsWith("#"));
  assert.ok(listed.length > 0, "packaging/runtime-packages names no package");
  const page = readFileSync(join(sourceDir, "docs", "install.md"), "utf8");
  const tarball = page.slice(page.indexOf("### The tarball"));
  const command = tarball.split("\n").find(line => /^ {4}sudo apt install /.test(line) && !line.includes(".deb"));
  assert.ok(command, "docs/install.md's tarball section has no `sudo apt install` line");
  const documented = command.trim().replace(/^sudo apt install /, "").split(/\s+/);
  assert.deepEqual([...documented].sort(), [...listed].sort(),
    "docs/install.md's runtime packages differ from packaging/runtime-packages: update the page");
  console.log(`packages: ${listed.length} runtime packages, the page names the same`);
}

cases[testCase]();
