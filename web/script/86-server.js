// ---- Server setting and the desktop bridge ------------------------------------------------------
// The view dialog's server field: the page's own address normaliser, the address last applied in
// this origin, and the switch, through the desktop shell's bridge inside the shell and by
// navigation in a browser. Also the service worker's registration, which the shell turns off.

const SERVER_KEY = "tavrin_server";

// Like the shell's normaliser, except that an empty text gives the default address and that only
// a text without "http://" or "https://" in front gets "https://".
function normalizeServer(raw) {
  let text = textOf(raw).trim();
  if (!text) return DEFAULT_SERVER + APP_PATH + "/";
  if (!/^https?:\/\//i.test(text)) text = "https://" + text;
  let url;
  try {
    url = new URL(text);
  } catch {
    return "";
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return "";
  const host = standardHost(typedHost(text), url.hostname);
  if (!host) return "";
  // The engine takes an ASCII host as it is written, or refuses it and keeps its own.
  if (host !== url.hostname) url.hostname = host;
  if (url.hostname !== host) return "";
  // The engine's parser escapes a space in a host where the URL Standard, and the shell with it,
  // refuses the address; no host of a server holds a "%".
  if (url.hostname.includes("%")) return "";
  if (!aLabelsValid(url.hostname)) return "";
  const path = url.pathname.replace(/\/+$/, "") || APP_PATH;
  return url.origin + path + "/";
}

// The host as the URL Standard cuts it out of a text that begins with a scheme and "://": tabs
// and newlines removed, after the slashes and the user information, up to the port or the path.
function typedHost(text) {
  const authority = text
    .replace(/[\t\n\r]/g, "")
    .replace(/[\0- ]+$/, "")
    .replace(/^[a-z]+:[/\\]*/i, "")
    .split(/[/\\?#]/, 1)[0];
  const host = authority.slice(authority.lastIndexOf("@") + 1);
  let inBrackets = false;
  for (let at = 0; at < host.length; at += 1) {
    if (host[at] === "[") inBrackets = true;
    else if (host[at] === "]") inBrackets = false;
    else if (host[at] === ":" && !inBrackets) return host.slice(0, at);
  }
  return host;
}

// The engine's parser reads some hosts otherwise than the URL Standard: it processes ß, ς and the
// two joiners the old (transitional) way, maps a full-width "%" to an escape that it then decodes,
// and reads escapes, full-width forms and short IPv4 forms inside an IPv6 address. For such a host
// this gives the Standard's host, or the empty text where the Standard refuses it; for any other,
// the engine's.
function standardHost(typed, engineHost) {
  if (typed.startsWith("[")) return ipv6AsStandard(typed) ? engineHost : "";
  const decoded = percentDecode(typed);
  // A "%" left after decoding, or one that the mapping makes of another form, is refused.
  if (decoded.normalize("NFKC").includes("%")) return "";
  const deviations = decoded.match(DEVIATIONS);
  return deviations ? nontransitionalHost(decoded, deviations) : engineHost;
}

// The Standard reads an IPv6 address of hexadecimal digits and ":" only, with at most an IPv4
// address of four decimal numbers without leading zeros at its end. Within these characters the
// engine reads it as the Standard does.
const IPV4_NUMBER = "(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)";
const IPV4_DOTTED = new RegExp(`^(${IPV4_NUMBER}\\.){3}${IPV4_NUMBER}$`);
function ipv6AsStandard(host) {
  const address = /^\[([0-9a-f:.]*)\]$/i.exec(host)?.[1];
  if (address === undefined) return false;
  const ipv4 = address.slice(address.lastIndexOf(":") + 1);
  if (address.slice(0, address.length - ipv4.length).includes(".")) return false;
  return !ipv4.includes(".") || IPV4_DOTTED.test(ipv4);
}

// Escapes decoded as UTF-8; a sequence that is no UTF-8 becomes U+FFFD, which no host may hold.
function percentDecode(text) {
  return text.replace(/(%[0-9a-f]{2})+/gi, (escapes) => {
    try {
      return decodeURIComponent(escapes);
    } catch {
      return "\uFFFD";
    }
  });
}

// The characters that the old processing maps to others (ß to "ss", ς to "σ") or drops (the
// joiners), and that the Standard keeps. They go to the engine as stand-ins that map to themselves,
// that nothing else maps to, and that the direction rules allow where they allow the characters
// ("ĸ", a letter, for ß and ς; "͵", a neutral, for the joiners); the labels that come back holding
// a stand-in get the characters back in their order and are encoded again. A host that holds a
// stand-in of its own is refused.
const DEVIATIONS = /[\u00DF\u03C2\u200C\u200D]/g;
const STAND_INS = /[\u0138\u0375]/g;
function nontransitionalHost(decoded, deviations) {
  const standIns = decoded
    .replace(/[\u00DF\u03C2]/g, "\u0138")
    .replace(/[\u200C\u200D]/g, "\u0375");
  let mapped;
  try {
    mapped = new URL("http://" + encodeURIComponent(standIns)).hostname;
  } catch {
    return "";
  }
  let next = 0;
  const labels = mapped.split(".").map((label) => {
    const unicode = label.startsWith("xn--") ? decodePunycode(label.slice(4)) : null;
    if (unicode === null || !unicode.match(STAND_INS)) return label;
    return "xn--" + encodePunycode(unicode.replace(STAND_INS, () => deviations[next++] ?? ""));
  });
  return next === deviations.length ? labels.join(".") : "";
}

// The engine takes the "xn--" labels (A-labels) of an ASCII host as they are, where the URL
// Standard, and the shell with it, decodes and checks them. The same host with the first "x" of
// each A-label in full width is no longer ASCII: the engine maps that "x" back and runs the whole
// host through its UTS 46 processing, which decodes each A-label and checks its Punycode, its
// characters, its normal form and the right-to-left rules, and keeps a valid one as it is. An
// engine that maps joiners away (the transitional processing) leaves their context unchecked, so
// the joiner rules are checked here on the decoded labels. The engine gives hosts in lower case.
function aLabelsValid(hostname) {
  const labels = hostname.split(".");
  const isALabel = (label) => label.startsWith("xn--");
  if (!labels.some(isALabel)) return true;
  const marked = labels.map((label) => (isALabel(label) ? "\uFF58" + label.slice(1) : label));
  try {
    if (new URL("http://" + marked.join(".")).hostname !== hostname) return false;
  } catch {
    return false;
  }
  return labels.every(
    (label) => !isALabel(label) || joinersInContext(decodePunycode(label.slice(4))),
  );
}

// Punycode (RFC 3492): its digits, its constants and its bias adaptation, shared by the decoder
// and the encoder.
const PUNYCODE = { base: 36, tMin: 1, tMax: 26, skew: 38, damp: 700, bias: 72, n: 0x80 };
const PUNYCODE_DIGITS = "abcdefghijklmnopqrstuvwxyz0123456789";

function punycodeThreshold(k, bias) {
  const { tMin, tMax } = PUNYCODE;
  return k <= bias ? tMin : k >= bias + tMax ? tMax : k - bias;
}

function punycodeBias(delta, count, first) {
  const { base, tMin, tMax, skew, damp } = PUNYCODE;
  delta = Math.floor(delta / (first ? damp : 2));
  delta += Math.floor(delta / count);
  let k = 0;
  while (delta > ((base - tMin) * tMax) / 2) {
    delta = Math.floor(delta / (base - tMin));
    k += base;
  }
  return k + Math.floor(((base - tMin + 1) * delta) / (delta + skew));
}

// Punycode to text, with ICU's limits; null when the input is not valid Punycode.
function decodePunycode(input) {
  const { base } = PUNYCODE;
  const LIMIT = 0x7fffffff;
  const digitOf = (code) => {
    if (code >= 0x61 && code <= 0x7a) return code - 0x61; // a-z
    if (code >= 0x41 && code <= 0x5a) return code - 0x41; // A-Z
    if (code >= 0x30 && code <= 0x39) return code - 0x30 + 26; // 0-9
    return base;
  };
  // The basic code points come first, up to the last "-"; the digits after it insert the others.
  const delimiter = input.lastIndexOf("-");
  const points = [];
  for (let at = 0; at < delimiter; at += 1) {
    const code = input.charCodeAt(at);
    if (code >= 0x80) return null;
    points.push(code);
  }
  let n = PUNYCODE.n;
  let i = 0;
  let bias = PUNYCODE.bias;
  for (let at = delimiter > 0 ? delimiter + 1 : 0; at < input.length; ) {
    const oldI = i;
    let w = 1;
    for (let k = base; ; k += base) {
      if (at >= input.length) return null;
      const digit = digitOf(input.charCodeAt(at));
      at += 1;
      if (digit >= base || digit > (LIMIT - i) / w) return null;
      i += digit * w;
      const t = punycodeThreshold(k, bias);
      if (digit < t) break;
      if (w > LIMIT / (base - t)) return null;
      w *= base - t;
    }
    const count = points.length + 1;
    bias = punycodeBias(i - oldI, count, oldI === 0);
    n += Math.floor(i / count);
    i %= count;
    if (n > 0x10ffff || (n >= 0xd800 && n <= 0xdfff)) return null;
    points.splice(i, 0, n);
    i += 1;
  }
  return String.fromCodePoint(...points);
}

// Text to Punycode: the basic code points in their order and a "-" after them when there are
// any, then the others, smallest first, as digits of the distance to their place.
function encodePunycode(text) {
  const { base } = PUNYCODE;
  const points = Array.from(text, (char) => char.codePointAt(0));
  const basic = points.filter((code) => code < 0x80);
  let output = String.fromCharCode(...basic) + (basic.length ? "-" : "");
  let handled = basic.length;
  let n = PUNYCODE.n;
  let delta = 0;
  let bias = PUNYCODE.bias;
  while (handled < points.length) {
    const next = Math.min(...points.filter((code) => code >= n));
    delta += (next - n) * (handled + 1);
    n = next;
    for (const code of points) {
      if (code < n) delta += 1;
      if (code !== n) continue;
      let q = delta;
      for (let k = base; ; k += base) {
        const t = punycodeThreshold(k, bias);
        if (q < t) break;
        output += PUNYCODE_DIGITS[t + ((q - t) % (base - t))];
        q = Math.floor((q - t) / (base - t));
      }
      output += PUNYCODE_DIGITS[q];
      bias = punycodeBias(delta, handled + 1, handled === basic.length);
      delta = 0;
      handled += 1;
    }
    delta += 1;
    n += 1;
  }
  return output;
}

// The Unicode joining types that the joiner rules read, as ICU 72 (Unicode 15.0) has them: the
// letters that join the letter after them (Joining_Type L or D) and those that join the one
// before them (R or D). A letter missing here makes the page refuse a valid label, never accept
// an invalid one. The transparent ones (T) are the marks, U+1E94B, and format characters, of which
// a valid label holds none but the joiners, which are not transparent.
const JOINS_NEXT = codePointClass(
  "620 626 628 62A-62E 633-63F 641-647 649-64A 66E-66F 678-687 69A-6BF 6C1-6C2 6CC 6CE " +
  "6D0-6D1 6FA-6FC 6FF 712-714 71A-71D 71F-727 729 72B 72D-72E 74E-758 75C-76A 76D-770 772 " +
  "775-777 77A-77F 7CA-7EA 841-845 848 84A-853 855 860 862-865 868 886 889-88D 8A0-8A9 " +
  "8AF-8B0 8B3-8B8 8BA-8C8 1807 1820-1878 1887-18A8 18AA A840-A872 10AC0-10AC4 10ACD " +
  "10AD3-10ADC 10ADE-10AE0 10AEB-10AEE 10B80 10B82 10B86-10B88 10B8A-10B8B 10B8D 10B90 " +
  "10BAD-10BAE 10D00-10D21 10D23 10F30-10F32 10F34-10F44 10F51-10F53 10F70-10F73 " +
  "10F76-10F81 10FB0 10FB2-10FB3 10FB8 10FBB-10FBC 10FBE-10FBF 10FC1 10FC4 10FCA-10FCB " +
  "1E900-1E943",
);
const JOINS_PREVIOUS = codePointClass(
  "620 622-63F 641-64A 66E-66F 671-673 675-6D3 6D5 6EE-6EF 6FA-6FC 6FF 710 712-72F 74D-77F " +
  "7CA-7EA 840-858 860 862-865 867-86A 870-882 886 889-88E 8A0-8AC 8AE-8C8 1807 1820-1878 " +
  "1887-18A8 18AA A840-A871 10AC0-10AC5 10AC7 10AC9-10ACA 10ACE-10AD6 10AD8-10AE1 10AE4 " +
  "10AEB-10AEF 10B80-10B91 10BA9-10BAE 10D01-10D23 10F30-10F44 10F51-10F54 10F70-10F81 " +
  "10FB0 10FB2-10FB6 10FB8-10FBF 10FC1-10FC4 10FC9-10FCA 1E900-1E943",
);
const JOINING_TRANSPARENT = /[\p{Mn}\p{Me}\u{1E94B}]/u;

// A regular expression matching one of the code points listed in hexadecimal, alone or as ranges.
function codePointClass(list) {
  const ranges = list.split(" ").map((range) => range.replace(/[0-9A-F]+/g, "\\u{$&}"));
  return new RegExp("[" + ranges.join("") + "]", "u");
}

// The engine gives no combining classes, but canonical reordering shows them: it moves a mark of
// class 9 (a virama) after one of class 8 (U+3099) and before one of class 10 (U+05B0).
function isVirama(mark) {
  const classEight = "\u3099";
  const classTen = "\u05B0";
  if (mark === classEight || mark === classTen) return false;
  return (
    (mark + classEight).normalize("NFD") === classEight + mark &&
    (classTen + mark).normalize("NFD") === mark + classTen
  );
}

// The joiner rules (CheckJoiners): a zero-width joiner follows a virama; a zero-width non-joiner
// follows a virama, or stands between a letter that joins the next and one that joins the
// previous, with only transparent marks between them.
function joinersInContext(label) {
  if (label === null) return false;
  const chars = Array.from(label);
  return chars.every((char, at) => {
    if (char !== "\u200C" && char !== "\u200D") return true;
    if (at > 0 && isVirama(chars[at - 1])) return true;
    if (char === "\u200D") return false;
    let before = at - 1;
    while (before >= 0 && JOINING_TRANSPARENT.test(chars[before])) before -= 1;
    let after = at + 1;
    while (after < chars.length && JOINING_TRANSPARENT.test(chars[after])) after += 1;
    return (
      before >= 0 &&
      JOINS_NEXT.test(chars[before]) &&
      after < chars.length &&
      JOINS_PREVIOUS.test(chars[after])
    );
  });
}

// The field shows the stored address, or the default one; a stored address that no longer
// normalises shows as an empty field.
function savedServer() {
  try {
    return normalizeServer(localStorage.getItem(SERVER_KEY) || DEFAULT_SERVER);
  } catch {
    return normalizeServer(DEFAULT_SERVER);
  }
}

function applyServer() {
  const field = $("serverUrl");
  const address = normalizeServer(field ? field.value : undefined);
  if (!address) {
    toast("Некорректный адрес сервера");
    return;
  }
  storageSet(SERVER_KEY, address);
  // Inside the shell its bridge switches the server, remembers it and loads it into the window.
  const bridge = window.TavrinDesktop;
  if (bridge && typeof bridge.setServer === "function") {
    bridge.setServer(address);
    closeViewSettings();
    return;
  }
  if (address === location.origin + location.pathname) {
    closeViewSettings();
    return;
  }
  location.assign(address);
}

function onServerFieldKeydown(event) {
  if (event.key !== "Enter") return;
  event.preventDefault();
  applyServer();
}

// Outside the shell only: inside it the page comes from the executable, and a service worker of
// the origin must not answer in its place. Service workers need a secure origin.
function registerShellCache() {
  if (window.__VELMORA_DESKTOP__) return;
  if (!("serviceWorker" in navigator)) return;
  const local = location.hostname === "127.0.0.1" || location.hostname === "localhost";
  if (location.protocol !== "https:" && !local) return;
  try {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  } catch {
    // the page works without it
  }
}
