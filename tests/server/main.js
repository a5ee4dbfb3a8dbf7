// Runs the stand-in notes server until it is killed.
//   node tests/server/main.js [--port N] [--port-file FILE] [--demo] [--page FILE]
// --port 0 (the default) takes a free port; --port-file writes the bound port to FILE;
// --demo adds a demo account with a few notes and prints its sign-in; --page serves FILE (the
// assembled notes page) at the application path instead of the server's own stand-in page.
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { startNotesServer } from './notes-server.js';
import { demoNotes } from './demo-notes.js';

function parseArgs(argv) {
  const args = { port: 0, portFile: null, demo: false, page: null };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      i += 1;
      return argv[i];
    };
    if (arg === '--port') args.port = Number(value());
    else if (arg === '--port-file') args.portFile = value();
    else if (arg === '--demo') args.demo = true;
    else if (arg === '--page') args.page = value();
    else throw new Error(`unknown argument: ${arg}`);
  }
  if (!Number.isInteger(args.port) || args.port < 0 || args.port > 65535) throw new Error('bad --port');
  return args;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const demoUser = 'demo';
  const demoPassword = randomBytes(6).toString('base64url');
  const server = await startNotesServer({
    port: args.port,
    appPage: args.page ? readFileSync(args.page) : undefined,
    accounts: args.demo ? [{ username: demoUser, password: demoPassword, userId: demoUser }] : [],
    providers: args.demo ? [{ name: 'yandex', userId: demoUser }] : ['yandex'],
  });
  if (args.demo) server.seedNotes(demoUser, demoNotes());

  if (args.portFile) {
    // Written whole, then renamed, so that a reader never sees a partial number.
    writeFileSync(`${args.portFile}.tmp`, String(server.port));
    renameSync(`${args.portFile}.tmp`, args.portFile);
  }
  console.log(`stand-in notes server: ${server.url}${server.appPath}/`);
  if (args.demo) console.log(`demo account: login "${demoUser}", password "${demoPassword}"`);

  const stop = () => server.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main().catch((err) => {
  console.error(`stand-in notes server: ${err.message}`);
  process.exit(1);
});
