// Ticking a checklist box in the assembled page against the stand-in notes server.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  usePageSuite,
  probeCall,
  probeGet,
  eventually,
} from "./harness.js";

const BODY = "# Покупки\r\n- [ ] молоко\r\n```\r\n- [ ] not a task\r\n```\r\n- [X] хлеб @due(2030-01-01)\r\n";

let server;
const { openAccount } = usePageSuite({}, (b, s) => {
  server = s;
});

// A page signed in as a fresh user holding one note, selected and drawn.
async function pageWithNote() {
  const { page, subject, seeded: [note] } = await openAccount([{ title: "Покупки", body: BODY }]);
  await probeCall(page, "selectNote", note.id);
  const drawn = await probeGet(page, "selectedNote");
  assert.equal(drawn.body, BODY);
  return { page, subject, drawn };
}

const toastText = (page) => page.evaluate(() => document.getElementById("toast").textContent);

test("a tick saves the one line with the drawn revision and source page", async () => {
  const { page, subject, drawn } = await pageWithNote();
  const savesBefore = server.notesRequests("save").length;
  await probeCall(page, "toggleTask", drawn, 1, false);

  const saves = server.notesRequests("save").slice(savesBefore);
  assert.deepEqual(
    saves.map((r) => r.body),
    [
      {
        action: "save",
        id: drawn.id,
        body: BODY.replace("- [X] хлеб", "- [ ] хлеб"),
        expected_revision: drawn.revision,
        source: "page",
      },
    ],
  );
  const [stored] = server.notesOf(subject);
  assert.equal(stored.body, BODY.replace("- [X] хлеб", "- [ ] хлеб"));
  // The note was selected again: the page now holds the saved revision.
  const reloaded = await probeGet(page, "selectedNote");
  assert.equal(reloaded.revision, stored.revision);
  assert.notEqual(reloaded.revision, drawn.revision);
});

test("a second tick from the same drawing is refused and the stored note is drawn again", async () => {
  const { page, subject, drawn } = await pageWithNote();
  await probeCall(page, "toggleTask", drawn, 0, true);
  const afterFirst = server.notesOf(subject)[0];

  await probeCall(page, "toggleTask", drawn, 1, false);
  const lastSave = server.notesRequests("save").at(-1).body;
  assert.equal(lastSave.expected_revision, drawn.revision);
  assert.match(await toastText(page), /^Не удалось обновить чек-лист: \S/);
  assert.deepEqual(server.notesOf(subject)[0].body, afterFirst.body);
  await eventually(async () => (await probeGet(page, "selectedNote")).revision === afterFirst.revision, {
    message: "the stored revision to be selected again",
  });
});

test("an index without a line saves nothing", async () => {
  const { page, drawn } = await pageWithNote();
  const savesBefore = server.notesRequests("save").length;
  await probeCall(page, "toggleTask", drawn, 2, true);
  assert.equal(await toastText(page), "Пункт чек-листа не найден");
  assert.equal(server.notesRequests("save").length, savesBefore);
});
