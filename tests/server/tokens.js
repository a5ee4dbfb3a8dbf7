// Signed identity tokens of the stand-in server: "<subject>.<expiry>.<signature>".
// The subject may itself contain dots; the expiry is in seconds since the epoch and the
// signature is an HMAC-SHA256 over "<subject>.<expiry>", base64url without padding.
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';

export const DEFAULT_TOKEN_LIFETIME_SECONDS = 30 * 24 * 3600;

export function createTokenSigner(secret = randomBytes(32)) {
  const sign = (payload) => createHmac('sha256', secret).update(payload).digest('base64url');

  function issue(subject, { lifetimeSeconds = DEFAULT_TOKEN_LIFETIME_SECONDS, now = Date.now() } = {}) {
    if (typeof subject !== 'string' || subject === '') throw new Error('a token needs a subject');
    const expiry = Math.floor(now / 1000) + lifetimeSeconds;
    const payload = `${subject}.${expiry}`;
    return `${payload}.${sign(payload)}`;
  }

  // The subject of a valid, unexpired token, or null.
  function verify(token, now = Date.now()) {
    if (typeof token !== 'string') return null;
    const parts = token.split('.');
    if (parts.length < 3) return null;
    const signature = parts.pop();
    const expiry = Number(parts[parts.length - 1]);
    const payload = parts.join('.');
    const subject = parts.slice(0, -1).join('.');
    const expected = Buffer.from(sign(payload));
    const given = Buffer.from(signature);
    if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
    if (!Number.isFinite(expiry) || expiry * 1000 <= now) return null;
    return subject || null;
  }

  return { issue, verify };
}
