// The page's script sections as source: each declares the state it owns at its top and is the only
// one to assign it, and no section's function silently replaces another's.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO_ROOT } from './harness.js';

const SCRIPT_DIR = join(REPO_ROOT, 'web', 'script');
const STATE_MARK = '// State owned here.';

// Each section file's lines, with line comments cut (string contents stay; none of them looks
// like an assignment to page state).
const sections = readdirSync(SCRIPT_DIR)
  .filter((name) => name.endsWith('.js'))
  .sort()
  .map((name) => {
    const lines = readFileSync(join(SCRIPT_DIR, name), 'utf8').split('\n');
    const code = lines.map((line) => line.replace(/(^|\s)\/\/.*$/, ''));
    return { name, lines, code };
  });

function topLevelNames(section, keyword) {
  const names = [];
  section.lines.forEach((line, index) => {
    const match = new RegExp(`^(?:async )?${keyword} ([A-Za-z_$][\\w$]*)`).exec(line);
    if (match) names.push({ name: match[1], index });
  });
  return names;
}

function assignsTo(line, name) {
  const escaped = name.replace(/\$/g, '\\$');
  const plain = new RegExp(`(?<![\\w$.])${escaped}\\s*(?:[-+*/%&|^]|\\*\\*|<<|>>>?|&&|\\|\\||\\?\\?)?=(?!=)`);
  const step = new RegExp(`(?:\\+\\+|--)\\s*${escaped}(?![\\w$])|(?<![\\w$.])${escaped}\\s*(?:\\+\\+|--)`);
  const declared = new RegExp(`\\b(?:const|let|var)\\s+${escaped}(?![\\w$])`);
  return (plain.test(line) || step.test(line)) && !declared.test(line);
}

describe('page sections', () => {
  it('declare their state in one block under the state mark, before any function', () => {
    for (const section of sections) {
      const state = topLevelNames(section, 'let');
      const mark = section.lines.indexOf(STATE_MARK);
      if (!state.length) {
        assert.equal(mark, -1, `${section.name} marks state but declares none`);
        continue;
      }
      assert.notEqual(mark, -1, `${section.name} declares state without "${STATE_MARK}"`);
      state.forEach(({ name, index }, i) => {
        assert.equal(index, mark + 1 + i, `${section.name}: ${name} is not in the block under the state mark`);
      });
      const firstFunction = topLevelNames(section, 'function')[0];
      if (firstFunction) assert.ok(mark < firstFunction.index, `${section.name}: its state follows a function`);
    }
  });

  it('assign only the state they own', () => {
    for (const owner of sections) {
      for (const { name } of topLevelNames(owner, 'let')) {
        for (const other of sections) {
          if (other === owner) continue;
          other.code.forEach((line, index) => {
            assert.ok(!assignsTo(line, name),
              `${other.name}:${index + 1} assigns ${name}, owned by ${owner.name}: ${line.trim()}`);
          });
        }
      }
    }
  });

  it('declare each function once across the page', () => {
    const seen = new Map();
    for (const section of sections) {
      for (const { name } of topLevelNames(section, 'function')) {
        assert.ok(!seen.has(name), `${name} is declared in ${seen.get(name)} and again in ${section.name}`);
        seen.set(name, section.name);
      }
    }
  });

  it('the ownership check sees the assignments it is meant to refuse', () => {
    const cases = [
      ['  selectedId = null;', true],
      ['selectedId=1', true],
      ['  pollGeneration += 1;', true],
      ['  pollGeneration++;', true],
      ['  ++pollGeneration;', true],
      ['  if (selectedId === id) {', false],
      ['  const selectedId = 1;', false],
      ['  note.selectedId = 2;', false],
      ['  mySelectedId = 3;', false],
      ['  selectedIds = 3;', false],
      ['  if (selectedId !== null) go();', false],
      ['  const ok = selectedId <= 3 || selectedId >= 1;', false],
    ];
    const name = (line) => (/pollGeneration/.test(line) ? 'pollGeneration' : 'selectedId');
    for (const [line, expected] of cases) assert.equal(assignsTo(line, name(line)), expected, line);
  });
});
