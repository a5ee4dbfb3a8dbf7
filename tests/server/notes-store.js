// The notes of the stand-in server: one account per token subject, each with its notes, their
// revisions and events, explicit folders, tag icons and a change version. Every action of the
// notes API is one method returning the reply envelope or throwing an ApiError.

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const BACKFILL_ICON = '🔖';

function requireText(args, name, { optional = false } = {}) {
  const value = args[name];
  if (value === undefined && optional) return undefined;
  if (typeof value !== 'string') throw new ApiError(400, `${name} must be a string`);
  return value;
}

function requireLimit(args) {
  const { limit } = args;
  if (!Number.isInteger(limit) || limit < 1 || limit > 1000) {
    throw new ApiError(400, 'limit must be a whole number from 1 to 1000');
  }
  return limit;
}

function folderPath(raw) {
  const segments = raw.split('/').map((s) => s.trim());
  if (segments.some((s) => s === '')) throw new ApiError(400, 'folder path has an empty segment');
  return segments.join('/');
}

function inFolder(note, folder) {
  return note.folder === folder || note.folder.startsWith(`${folder}/`);
}

function openTodos(body) {
  return (body.match(/^\s*[-*+]\s+\[ \]/gm) || []).length;
}

function snippetOf(body) {
  const text = body
    .replace(/^#+\s*/gm, '')
    .replace(/\s+/g, ' ')
    .trim();
  return text.length > 200 ? text.slice(0, 200) : text;
}

export function createNotesStore({ now = () => Date.now() } = {}) {
  const accounts = new Map();
  let lastStamp = 0;
  let noteCounter = 0;

  // Strictly increasing timestamps, so that notes saved within one millisecond still sort.
  function stamp() {
    lastStamp = Math.max(lastStamp + 1, now());
    return new Date(lastStamp).toISOString();
  }

  function account(subject) {
    let found = accounts.get(subject);
    if (!found) {
      found = { notes: new Map(), folders: new Set(), tagMeta: {}, version: 1, shortIds: 0 };
      accounts.set(subject, found);
    }
    return found;
  }

  function summary(note) {
    const item = {
      id: note.id,
      title: note.title,
      updated_at: note.updated_at,
      revision: note.revision,
      tags: [...note.tags],
      snippet: snippetOf(note.body),
      folder: note.folder,
      todos_open: openTodos(note.body),
    };
    if (note.icon) item.icon = note.icon;
    return item;
  }

  function full(note) {
    const { revisions, events, ...rest } = note;
    return { ...rest, tags: [...note.tags], todos_open: openTodos(note.body) };
  }

  function record(acc, note, event, reason) {
    const at = stamp();
    note.updated_at = at;
    note.revision = note.revisions.length + 1;
    note.revisions.push({
      revision: note.revision,
      title: note.title,
      body: note.body,
      tags: [...note.tags],
      folder: note.folder,
      at,
      deleted: note.deleted,
      event,
    });
    note.events.push({ event, revision: note.revision, at, reason: reason || '' });
    acc.version += 1;
  }

  function liveNotes(acc) {
    return [...acc.notes.values()].filter((n) => !n.deleted);
  }

  function newestFirst(list) {
    return [...list].sort((a, b) => (a.updated_at < b.updated_at ? 1 : a.updated_at > b.updated_at ? -1 : 0));
  }

  function extras(acc) {
    const live = liveNotes(acc);
    const folders = new Set(acc.folders);
    for (const note of live) if (note.folder) folders.add(note.folder);
    return {
      version: acc.version,
      folders: [...folders].sort().map((name) => ({ name })),
      unfiled: live.filter((n) => !n.folder).length,
      tag_meta: structuredClone(acc.tagMeta),
    };
  }

  function find(acc, id) {
    if (typeof id !== 'string' || id === '') throw new ApiError(400, 'id must be a non-empty string');
    const note = acc.notes.get(id);
    if (!note) throw new ApiError(404, 'Заметка не найдена');
    return note;
  }

  function create(subject, fields, { source = 'page', event = 'create' } = {}) {
    const acc = account(subject);
    noteCounter += 1;
    acc.shortIds += 1;
    const at = stamp();
    const note = {
      id: `n${noteCounter.toString(36).padStart(4, '0')}${Math.random().toString(36).slice(2, 8)}`,
      short_id: acc.shortIds,
      title: fields.title ?? '',
      body: fields.body ?? '',
      tags: [...(fields.tags ?? [])],
      folder: fields.folder ?? '',
      owner_id: subject,
      source,
      deleted: false,
      created_at: at,
      updated_at: at,
      revision: 0,
      revisions: [],
      events: [],
    };
    if (fields.icon) note.icon = fields.icon;
    acc.notes.set(note.id, note);
    record(acc, note, event, '');
    if (fields.updated_at) {
      // Seeded notes may carry their own time; it stands for the note and its first revision.
      note.updated_at = fields.updated_at;
      note.revisions[0].at = fields.updated_at;
      note.events[0].at = fields.updated_at;
    }
    return note;
  }

  const actions = {
    list(acc, args) {
      const limit = requireLimit(args);
      return { notes: newestFirst(liveNotes(acc)).slice(0, limit).map(summary), ...extras(acc) };
    },

    // Results come oldest first: the page must order them itself.
    search(acc, args) {
      const query = requireText(args, 'query').trim().toLowerCase();
      if (!query) throw new ApiError(400, 'query must not be empty');
      const limit = requireLimit(args);
      const matches = liveNotes(acc)
        .filter((n) =>
          [n.title, n.body, n.folder, ...n.tags].some((text) => text.toLowerCase().includes(query)))
        .sort((a, b) => (a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : 0));
      return { results: matches.slice(0, limit).map(summary), ...extras(acc) };
    },

    get(acc, args) {
      return { note: full(find(acc, args.id)) };
    },

    save(acc, args, subject) {
      const title = requireText(args, 'title', { optional: true });
      const body = requireText(args, 'body', { optional: true });
      const folderText = requireText(args, 'folder', { optional: true });
      const source = requireText(args, 'source');
      const icon = requireText(args, 'icon', { optional: true });
      const { tags } = args;
      if (tags !== undefined && (!Array.isArray(tags) || tags.some((t) => typeof t !== 'string'))) {
        throw new ApiError(400, 'tags must be an array of strings');
      }
      const folder = folderText === undefined || folderText.trim() === '' ? folderText?.trim() : folderPath(folderText);
      if (args.id === undefined) {
        const note = create(subject, { title, body, tags, folder, icon }, { source });
        return { id: note.id, revision: note.revision };
      }
      const note = find(acc, args.id);
      if (typeof args.expected_revision !== 'number') {
        throw new ApiError(400, 'expected_revision is required to change a note');
      }
      if (note.deleted) throw new ApiError(409, 'Заметка удалена');
      if (args.expected_revision !== note.revision) {
        throw new ApiError(409, `Заметка изменилась: версия ${note.revision}, а не ${args.expected_revision}`);
      }
      if (title !== undefined) note.title = title;
      if (body !== undefined) note.body = body;
      if (tags !== undefined) note.tags = [...tags];
      if (folder !== undefined) note.folder = folder;
      if (icon !== undefined) note.icon = icon;
      note.source = source;
      record(acc, note, 'update', '');
      return { id: note.id, revision: note.revision };
    },

    delete(acc, args) {
      const note = find(acc, args.id);
      if (!note.deleted) {
        note.deleted = true;
        record(acc, note, 'delete', '');
      }
      return {};
    },

    restore(acc, args) {
      const note = find(acc, args.id);
      const wanted = note.revisions.find((r) => r.revision === args.revision);
      if (!wanted) throw new ApiError(404, 'Версия не найдена');
      Object.assign(note, {
        title: wanted.title,
        body: wanted.body,
        tags: [...wanted.tags],
        folder: wanted.folder,
        deleted: false,
      });
      record(acc, note, 'restore', `v${wanted.revision}`);
      return { revision: note.revision };
    },

    history(acc, args) {
      const note = find(acc, args.id);
      return {
        revisions: [...note.revisions].reverse().map((r) => ({
          revision: r.revision,
          title: r.title,
          at: r.at,
          size: r.body.length,
          deleted: r.deleted,
          event: r.event,
        })),
        events: [...note.events].reverse().map((e) => ({ ...e })),
      };
    },

    version(acc) {
      return { version: acc.version };
    },

    folder_create(acc, args) {
      const folder = folderPath(requireText(args, 'folder'));
      if (!acc.folders.has(folder)) {
        acc.folders.add(folder);
        acc.version += 1;
      }
      return {};
    },

    // The folder and its subfolders go; their notes stay, without a folder.
    folder_delete(acc, args) {
      const folder = folderPath(requireText(args, 'folder'));
      const explicit = [...acc.folders].filter((f) => f === folder || f.startsWith(`${folder}/`));
      const notes = liveNotes(acc).filter((n) => inFolder(n, folder));
      if (!explicit.length && !notes.length) throw new ApiError(404, 'Папка не найдена');
      for (const f of explicit) acc.folders.delete(f);
      for (const note of notes) {
        note.folder = '';
        record(acc, note, 'move', `папка ${folder} удалена`);
      }
      acc.version += 1;
      return {};
    },

    tag_set_icon(acc, args) {
      const tag = requireText(args, 'tag').trim();
      const icon = requireText(args, 'icon').trim();
      if (!tag) throw new ApiError(400, 'tag must not be empty');
      if (icon) acc.tagMeta[tag] = { icon };
      else delete acc.tagMeta[tag];
      acc.version += 1;
      return {};
    },

    tag_icons_backfill(acc) {
      for (const note of liveNotes(acc)) {
        for (const tag of note.tags) {
          const text = tag.trim();
          if (text && !Object.hasOwn(acc.tagMeta, text)) acc.tagMeta[text] = { icon: BACKFILL_ICON };
        }
      }
      acc.version += 1;
      return {};
    },
  };

  // Runs one action for the identity `subject`; returns the envelope.
  function handle(subject, args) {
    const action = actions[args.action];
    if (!Object.hasOwn(actions, args.action) || typeof action !== 'function') {
      throw new ApiError(400, `unknown action: ${String(args.action)}`);
    }
    return { ok: true, ...action(account(subject), args, subject) };
  }

  // Adds notes for a subject directly (fixtures): each {title, body, tags, folder, icon, updated_at}.
  function seed(subject, list) {
    return list.map((fields) => full(create(subject, fields, { source: fields.source ?? 'seed' })));
  }

  function notesOf(subject) {
    return [...account(subject).notes.values()].map(full);
  }

  function accountOf(subject) {
    return account(subject);
  }

  return { handle, seed, notesOf, accountOf };
}
