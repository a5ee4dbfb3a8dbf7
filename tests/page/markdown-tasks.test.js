// Checklist line numbers and the line editing of a tick, with the page's notes client stubbed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadMarkdown, seededRandom } from "./markdown-fixture.js";

const NOT_FOUND = "Пункт чек-листа не найден";

// Loads the section with recording stand-ins for the page helpers a tick calls: the reading of the
// note again (its id, and "quiet" when its failure is not to be shown) and the drawing back.
function tickHarness({ saveError = null } = {}) {
  const calls = { toasts: [], saves: [], reloads: [], redraws: [] };
  const md = loadMarkdown({
    toast: (message) => calls.toasts.push(message),
    notesCall: async (request) => {
      calls.saves.push({ ...request });
      if (saveError) throw saveError;
      return { ok: true, id: request.id };
    },
    reloadNote: async (id, quiet) => {
      calls.reloads.push(quiet ? `${id} quiet` : id);
      return false;
    },
    redrawNote: (id) => calls.redraws.push(id),
  });
  return { md, calls };
}

const lineCases = [
  ["missing body", undefined, []],
  ["no checklist", "a\n- b\n1. [ ] c\n-[ ] d\n- x [ ]", []],
  ["every item form", "a\n- [ ] x\n[x] y\n* [X]z\n+ [ x ] w\n   - [] v", [1, 2, 3, 4, 5]],
  ["link labelled x", "[x](http://a)", [0]],
  ["fenced items are skipped", "- [ ] a\n```\n- [ ] b\n```\n- [ ] c", [0, 4]],
  ["indented fence lines count", "  ```js\n[ ] in\n  ```\n[ ] out", [3]],
  ["an unclosed fence runs to the end", "[ ] a\n```\n[ ] b", [0]],
  ["CR LF bodies", "- [ ] a\r\n- [x] b\r\n", [0, 1]],
];

for (const [name, body, expected] of lineCases) {
  test(`taskLineIndexes: ${name}`, () => {
    const { md } = tickHarness();
    assert.deepEqual([...md.taskLineIndexes(body)], expected);
  });
}

const tickCases = [
  ["ticking empty brackets", "- [] a", 0, true, "- [x] a"],
  ["unticking a capital X", "- [X] a", 0, false, "- [ ] a"],
  ["unticking a spaced x", "text\n[ x ] a", 0, false, "text\n[ ] a"],
  ["ticking an already ticked box", "[x] a", 0, true, "[x] a"],
  ["only the first brackets change", "- [ ] see [x] and [ ]", 0, true, "- [x] see [x] and [ ]"],
  [
    "the second item past a fence",
    "- [ ] a\n```\n- [ ] code\n```\n- [ ] c",
    1,
    true,
    "- [ ] a\n```\n- [ ] code\n```\n- [x] c",
  ],
  ["CR characters are kept", "- [ ] a\r\n- [ ] b\r\nend\r\n", 1, true, "- [ ] a\r\n- [x] b\r\nend\r\n"],
  ["the item of a link labelled x", "intro\n[x](http://a)", 0, false, "intro\n[ ](http://a)"],
];

for (const [name, body, index, checked, saved] of tickCases) {
  test(`toggleTask: ${name}`, async () => {
    const { md, calls } = tickHarness();
    await md.toggleTask({ id: "n1", revision: 7, title: "T", tags: ["t"], body }, index, checked);
    assert.deepEqual(calls.saves, [
      { action: "save", id: "n1", body: saved, expected_revision: 7, source: "page" },
    ]);
    assert.deepEqual(calls.reloads, ["n1"]);
    assert.deepEqual(calls.redraws, []);
    assert.deepEqual(calls.toasts, []);
  });
}

const missingCases = [
  ["an index past the last item", "- [ ] a", 1],
  ["a note without body", undefined, 0],
  // The renderer draws "- [ ] b" as item 0 (the first fence runs from mid-line to "```js"),
  // while the line scan names line 1; ticking must not change line 1.
  ["a fence opened in mid-line", "use ```x``` here\n- [ ] a\n```js\ncode\n```\n- [ ] b", 0],
  // The renderer draws the item (the fence never closes), the line scan does not count it.
  ["an unclosed fence", "```\n- [ ] a", 0],
];

for (const [name, body, index] of missingCases) {
  test(`toggleTask: ${name} shows the toast, saves nothing and draws the box back`, async () => {
    const { md, calls } = tickHarness();
    await md.toggleTask({ id: "n1", revision: 3, body }, index, true);
    assert.deepEqual(calls, { toasts: [NOT_FOUND], saves: [], reloads: [], redraws: ["n1"] });
  });
}

test("toggleTask: a refused save shows the message, draws the box back and reads the note quietly", async () => {
  const { md, calls } = tickHarness({ saveError: new Error("revision conflict") });
  await md.toggleTask({ id: "n2", revision: 4, body: "[ ] a" }, 0, true);
  assert.equal(calls.saves.length, 1);
  assert.deepEqual(calls.toasts, ["Не удалось обновить чек-лист: revision conflict"]);
  assert.deepEqual(calls.redraws, ["n2"]);
  assert.deepEqual(calls.reloads, ["n2 quiet"]);
});

test("toggleTask: fulfils when the save and the reading again both fail", async () => {
  const { md, calls } = tickHarness({ saveError: new Error("down") });
  await md.toggleTask({ id: "n3", revision: 1, body: "[ ] a" }, 0, false);
  assert.deepEqual([calls.redraws, calls.reloads], [["n3"], ["n3 quiet"]]);
});

// Random bodies: every drawn box, when ticked, must change the line it was drawn from and no
// other; with fences on lines of their own every box must be tickable.
function randomBodies(seed, count, lineKinds) {
  const next = seededRandom(seed);
  const bodies = [];
  for (let b = 0; b < count; b++) {
    const lines = [];
    let label = 0;
    const length = 1 + next(14);
    for (let i = 0; i < length; i++) {
      lines.push(lineKinds[next(lineKinds.length)].replace("@", () => `tk${label++}`));
    }
    bodies.push(lines.join(next(4) === 0 ? "\r\n" : "\n"));
  }
  return bodies;
}

const ITEM_LINES = ["- [ ] @", "[x] @", "  * [X] @", "+ [ x ]@"];
const OTHER_LINES = ["para", "", "# h", "> q", "1. [ ] n", "- b", "x [ ] y"];

function drawnLabels(md, body) {
  const labels = [];
  for (const m of md.renderMarkdown(body).matchAll(/data-task-index="(\d+)"> <span>(tk\d+)/g)) {
    labels[Number(m[1])] = m[2];
  }
  return labels;
}

async function checkTicks(body, { mustTick }) {
  const { md, calls } = tickHarness();
  const labels = drawnLabels(md, body);
  for (let index = 0; index < labels.length; index++) {
    calls.saves.length = 0;
    calls.toasts.length = 0;
    await md.toggleTask({ id: "n", revision: 1, body }, index, true);
    if (calls.saves.length === 0) {
      assert.ok(!mustTick, `box ${index} of ${JSON.stringify(body)} was not tickable`);
      assert.deepEqual(calls.toasts, [NOT_FOUND]);
      continue;
    }
    const before = body.split("\n");
    const after = calls.saves[0].body.split("\n");
    assert.equal(after.length, before.length);
    for (let i = 0; i < before.length; i++) {
      if (before[i] === after[i]) continue;
      assert.ok(
        before[i].includes(labels[index]),
        `box ${index} (${labels[index]}) changed line ${i} of ${JSON.stringify(body)}`,
      );
    }
  }
}

test("toggleTask: with fences on lines of their own every box ticks its own line", async () => {
  const kinds = [...ITEM_LINES, ...ITEM_LINES, ...OTHER_LINES, "```", "```js", "  ```"];
  for (const body of randomBodies(7, 400, kinds)) {
    const fences = body.split("\n").filter((line) => /^\s*```/.test(line)).length;
    await checkTicks(body, { mustTick: fences % 2 === 0 });
  }
});

test("toggleTask: with fences anywhere no tick changes another line", async () => {
  const kinds = [...ITEM_LINES, ...OTHER_LINES, "```", "a ``` b", "- [ ] @ ```", "```x``` y"];
  for (const body of randomBodies(11, 600, kinds)) await checkTicks(body, { mustTick: false });
});
