// The server addresses the page's normaliser is tested with, shared by the page's tests and the
// end-to-end test that hands the page's results to the shell. 'DEFAULT' stands for the page's
// default address.

// [input, the page's address ('' refused), what the shell's normaliser does with the input]
export const NORMALISER_DIFFERENCES = [
  // Characters trimmed: the script's trim takes U+FEFF and leaves U+0085.
  ['\uFEFF example.com\u3000', 'https://example.com/tavrin/', 'refused: U+FEFF is no white space'],
  ['\u0085example.com', '', 'https://example.com/tavrin/: U+0085 is white space'],
  // Empty input: the default address.
  ['', 'DEFAULT', 'refused'],
  [' \t\n', 'DEFAULT', 'refused'],
  [null, 'DEFAULT', 'refused'],
  // "https://" goes in front unless the text begins with http:// or https://.
  ['example.com/?next=https://example.org', 'https://example.com/tavrin/', 'refused: "://" makes "example.com/?next=https" the scheme'],
  ['ftp://example.com', 'https://ftp//example.com/', 'refused: scheme ftp'],
  ['example.com://x', 'https://example.com//x/', 'refused: scheme example.com'],
  // An empty path gives APP_PATH.
  ['HTTP://Example.com', 'http://example.com/tavrin/', 'http://example.com/tavrin/ with the built-in app_path'],
  ['https://example.com///', 'https://example.com/tavrin/', 'the same with the built-in app_path'],
  // A final "/" always; the typed path's trailing "/" removed first.
  ['HTTP://Example.com/notes/', 'http://example.com/notes/', 'the same'],
  ['https://example.com/a//', 'https://example.com/a/', 'the same'],
  // The engine's parser escapes "*" in a host, and the page refuses a host with an escape;
  // the URL Standard, and the shell with it, allows "*" there.
  ['https://ex%2ample.com', '', 'https://ex*mple.com/tavrin/'],
  ['https://a*b.com', '', 'https://a*b.com/tavrin/'],
];
// [input, the page's address ('' refused)], which the shell's normaliser gives as well.
export const NORMALISER_ALIKE = [
  ['example.com', 'https://example.com/tavrin/'],
  ['http://', ''],
  ['https://exa mple.com', ''],
  // The engine's parser escapes a space in the host instead of refusing it.
  ['exa mple.com/notes', ''],
  ['https://example.com:443/x', 'https://example.com/x/'],
  ['http://example.com:8080', 'http://example.com:8080/tavrin/'],
  ['http://alice:pw@Example.com/a?q=1#f', 'http://example.com/a/'],
  ['https://[::1]:8443', 'https://[::1]:8443/tavrin/'],
  ['https://пример.рф/x', 'https://xn--e1afmkfd.xn--p1ai/x/'],
  ['javascript:alert(1)', ''],
];

// The engine takes the "xn--" labels of an ASCII host as they are; the URL Standard, and the
// shell with it, decodes and checks them.
// [input, the page's address, why it is kept]
export const A_LABELS_KEPT = [
  ['https://xn--n3h.com', 'https://xn--n3h.com/tavrin/', 'a symbol'],
  ['HTTPS://XN--LS8H.Example', 'https://xn--ls8h.example/tavrin/', 'an emoji, in capitals'],
  ['xn--e1afmkfd.xn--p1ai/x', 'https://xn--e1afmkfd.xn--p1ai/x/', 'Cyrillic'],
  ['https://xn--Bcher-kva.example', 'https://xn--bcher-kva.example/tavrin/', 'a capital among the basic letters'],
  ['https://xn--fa-hia.de', 'https://xn--fa-hia.de/tavrin/', 'ß, which only the transitional mapping changes'],
  ['https://xn--ab---ooa.example', 'https://xn--ab---ooa.example/tavrin/', 'hyphens at the third and fourth places'],
  ['https://www.xn--10cl1a0b660p.com', 'https://www.xn--10cl1a0b660p.com/tavrin/', 'a joiner after a virama (Sinhala)'],
  ['https://xn--ab-fsf604u.example', 'https://xn--ab-fsf604u.example/tavrin/', 'a non-joiner after a virama'],
  ['https://xn--mgba3gch31f060k.com', 'https://xn--mgba3gch31f060k.com/tavrin/', 'a non-joiner between joining letters (Persian)'],
  ['https://xn--ghb2gxqia7523a.example', 'https://xn--ghb2gxqia7523a.example/tavrin/', 'a non-joiner with marks on either side'],
];
// [input, why the page refuses it]
export const A_LABELS_REFUSED = [
  ['https://xn--.example', 'decodes to nothing'],
  ['https://xn--abc-.example', 'decodes to ASCII only'],
  ['https://xn---abc.example', 'no Punycode'],
  ['https://xn--a-.example', 'decodes to ASCII only'],
  ['https://xn--99999999999999a.example', 'Punycode beyond the code points'],
  ['https://a.b.c.xn--pokxncvks', 'a disallowed character'],
  ['https://xn--a.example', 'a control character'],
  ['https://xn--a-ecp.ru', 'a character UTS 46 maps'],
  ['https://xn--wca.example', 'a capital, which UTS 46 maps'],
  ['https://xn--u-ccb.example', 'not in normal form C'],
  ['https://xn--a-bcb.example', 'a combining mark first'],
  ['https://1a.xn--4db', 'a right-to-left label beside a label that starts with a digit'],
  ['https://xn--ab-j1t.example', 'a non-joiner between Latin letters'],
  ['https://xn--ab-m1t.example', 'a joiner without a virama'],
  ['https://xn--cmba004q.example', 'a non-joiner after a letter that does not join the next'],
  ['https://ok.example.xn--4ca.xn--1ug', 'a lone joiner in the last of several labels'],
];
