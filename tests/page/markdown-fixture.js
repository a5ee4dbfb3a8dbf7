// Loads the page's Markdown section on its own: in Node through node:vm for the pure functions,
// and as a small page in Debian's chromium for the hostile corpus and the benchmark.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

export const repoRoot = fileURLToPath(new URL("../../", import.meta.url));
export const markdownSource = readFileSync(`${repoRoot}web/script/40-markdown.js`, "utf8");
export const markdownStyles = readFileSync(`${repoRoot}web/styles/40-markdown.css`, "utf8");

// The shared helpers the section calls, as the helpers section defines them.
const helpersSource = readFileSync(`${repoRoot}web/script/10-helpers.js`, "utf8");
const sharedHelpers = ["textOf", "failureText", "keptText"]
  .map((name) => helpersSource.match(new RegExp(`^function ${name}\\(.*\\) \\{\\n[\\s\\S]*?\\n\\}\\n`, "m"))[0])
  .join("");

const EXPORTS = [
  "escapeHtml",
  "isoToday",
  "fmtDueDate",
  "isDueOverdue",
  "taskTextHtml",
  "renderInline",
  "renderMarkdown",
  "renderMarkdownParts",
  "forEachRun",
  "taskLineIndexes",
  "toggleTask",
];

// The section runs as it does in the page: inside one strict function, after the shared
// helpers above, with the page functions it calls (toast, notesCall, reloadNote, redrawNote) given
// by the caller. `globals` replaces built-ins of the section's realm (a Date with a set clock).
export function loadMarkdown(helpers = {}, globals = {}) {
  const wrapped =
    "(function (toast, notesCall, reloadNote, redrawNote) {\n\"use strict\";\n" +
    sharedHelpers +
    markdownSource +
    `\nreturn { ${EXPORTS.join(", ")} };\n})`;
  const factory = vm.runInNewContext(wrapped, { ...globals }, { filename: "40-markdown.js" });
  const missing = () => {
    throw new Error("page helper not provided");
  };
  return factory(
    helpers.toast ?? missing,
    helpers.notesCall ?? missing,
    helpers.reloadNote ?? missing,
    helpers.redrawNote ?? missing,
  );
}

// A page holding the section and its styles, exposing renderMarkdown as window.renderMarkdown
// and a container of class markdown with the id "out".
export function markdownTestPage() {
  return `<!DOCTYPE html>
<html lang="ru"><head><meta charset="UTF-8"><title>markdown</title>
<style>:root { --ink: #1b1d29; --muted: #6b7280; --line: #e6e8f0; --accent: #6d5efc; --accent-strong: #5546e8; }
${markdownStyles}</style></head>
<body><div id="out" class="markdown"></div>
<script>
(function () {
"use strict";
${sharedHelpers}${markdownSource}
window.renderMarkdown = renderMarkdown;
})();
</script></body></html>`;
}

// A deterministic pseudo-random source for generated bodies: next(n) gives 0 to n - 1, from the
// high bits of the state. Its low bits repeat with a short period, and the product, computed in
// doubles beyond their 53 bits, loses the lowest bits outright: `state % 4` was nearly always 0.
export function seededRandom(seed) {
  let state = seed;
  return (n) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return Math.floor(state / 65536) % n;
  };
}
