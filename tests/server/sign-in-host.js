// A stand-in for a provider's sign-in host: an HTTPS server, with a certificate made for the run
// for its host name, whose sign-in page sends the window back to the address it was given, as a
// provider does once the user has signed in. The browser reaches it by the host name mapped to
// 127.0.0.1 and `port`, and lets its certificate pass.
//
//   const host = await startSignInHost({ name: 'signin.example' });
//   host.origin      "https://signin.example"
//   host.port        where it listens on 127.0.0.1
//   host.requests    [{method, path, url}]
//   await host.close()
//
// Endpoint: GET /authorize?return=<http(s) address>, a page that goes on to that address.
import { createServer } from 'node:https';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

// A self-signed certificate and its key for `name`.
function makeCertificate(name) {
  const folder = mkdtempSync(path.join(tmpdir(), 'velmora-cert-'));
  try {
    const key = path.join(folder, 'key.pem');
    const cert = path.join(folder, 'cert.pem');
    execFileSync('openssl', [
      'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
      '-subj', `/CN=${name}`, '-addext', `subjectAltName=DNS:${name}`,
      '-keyout', key, '-out', cert,
    ], { stdio: 'ignore' });
    return { key: readFileSync(key), cert: readFileSync(cert) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function signInPage(next) {
  return `<!DOCTYPE html><html lang="ru"><head><meta charset="UTF-8"><title>Вход у провайдера</title></head>
<body><p>Вход…</p><script>location.replace(${JSON.stringify(next).replace(/</g, '\\u003c')});</script></body></html>
`;
}

export async function startSignInHost({ name = 'signin.example' } = {}) {
  const requests = [];
  const sockets = new Set();
  const server = createServer(makeCertificate(name), (req, res) => {
    const url = new URL(req.url, `https://${name}`);
    requests.push({ method: req.method, path: url.pathname, url: req.url });
    const next = url.searchParams.get('return') ?? '';
    if (req.method === 'GET' && url.pathname === '/authorize' && /^https?:\/\//.test(next)) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      return res.end(signInPage(next));
    }
    res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
    return res.end('not found');
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    name,
    origin: `https://${name}`,
    port: server.address().port,
    requests,
    close() {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
