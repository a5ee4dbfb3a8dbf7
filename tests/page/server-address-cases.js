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
  // The page writes ß and ς as "ĸ" while the engine maps the rest of the host, and refuses a host
  // that holds a "ĸ" of its own beside them.
  ['https://ßĸ.de', '', 'https://xn--zca2p.de/tavrin/'],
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

// Hosts that this engine's parser reads otherwise than the URL Standard: it processes ß, ς and the
// joiners the old (transitional) way, mapping them to ss and σ or dropping them; it reads a
// full-width or escaped "%" as the start of an escape; and it reads escapes, full-width forms and
// short or leading-zero IPv4 forms inside an IPv6 address. The page gives the Standard's host, which
// the shell's normaliser gives as well, or refuses the address where the Standard does.
// [input, the address of both ('' refused), what the case shows]
export const STANDARD_HOSTS = [
  ['faß.de', 'https://xn--fa-hia.de/tavrin/', 'ß, not fass.de'],
  ['HTTPS://FAß.DE/Notes//', 'https://xn--fa-hia.de/Notes/', 'ß among capitals'],
  ['http://fa%C3%9F.de', 'http://xn--fa-hia.de/tavrin/', 'ß escaped'],
  ['https://user:pw@faß.de:8443/notes?q#f', 'https://xn--fa-hia.de:8443/notes/', 'ß with a user, a port, a query and a fragment'],
  ['https://faß。de', 'https://xn--fa-hia.de/tavrin/', 'ß before an ideographic full stop'],
  ['https://βόλος.com', 'https://xn--nxasmm1c.com/tavrin/', 'a final ς, not σ'],
  ['https://ς.example', 'https://xn--3xa.example/tavrin/', 'ς alone'],
  ['https://ß\u0301.de', 'https://xn--zca60i.de/tavrin/', 'ß with a combining mark'],
  ['https://ßxn--zca.de', 'https://xn--xn--zca-zva.de/tavrin/', '"xn--" inside a label, after ß'],
  ['https://xn--zca.ß', 'https://xn--zca.xn--zca/tavrin/', 'ß beside its own A-label'],
  ['https://ß.مثال', 'https://xn--zca.xn--mgbh0fb/tavrin/', 'ß beside a right-to-left label'],
  ['https://www.ශ්\u200dරී.com', 'https://www.xn--10cl1a0b660p.com/tavrin/', 'a joiner after a virama (Sinhala), not dropped'],
  ['https://نامه\u200cای.com', 'https://xn--mgba3gch31f060k.com/tavrin/', 'a non-joiner between joining letters (Persian)'],
  ['https://\u0628\u200c\u0627.example', 'https://xn--mgbb899q.example/tavrin/', 'a non-joiner between a dual-joining and a right-joining letter'],
  ['a\u200cb.example', '', 'a non-joiner between Latin letters, not ab.example'],
  ['http://a%E2%80%8Db.example', '', 'an escaped joiner without a virama'],
  ['https://\u0627\u200c\u0628.example', '', 'a non-joiner after a letter that does not join the next'],
  ['https://ß.1', '', 'ß in a host that ends in a number'],
  ['https://ß.1a.\u05d0', '', 'ß beside a right-to-left label and a label that starts with a digit'],
  ['https://xn--ß.de', '', 'ß in an A-label'],
  ['http://％４１.com', '', 'a full-width "%", not a.com'],
  ['http://%ef%bc%85%ef%bc%94%ef%bc%91.com', '', 'a full-width "%", escaped'],
  ['http://a\ufe6a41.com', '', 'a small "%"'],
  ['http://a%2541.com', '', 'an escaped "%"'],
  ['http://[::1.2.3.]', '', 'an IPv4 part that ends in a dot'],
  ['http://[::1.2.3]', '', 'an IPv4 part of three numbers'],
  ['http://[::127.0.0.1.]', '', 'four numbers and a dot'],
  ['http://[::0x1.2.3.4]', '', 'a hexadecimal IPv4 number'],
  ['http://[1::1.2.3.04]', '', 'an IPv4 number with a leading zero'],
  ['http://[::%31]', '', 'an escape'],
  ['http://[::１]', '', 'a full-width digit'],
  ['http://[：：1]', '', 'full-width colons'],
  ['http://[::1.2.3.4]', 'http://[::102:304]/tavrin/', 'an IPv4 part'],
  ['http://[::FFFF:127.0.0.1]:81', 'http://[::ffff:7f00:1]:81/tavrin/', 'an IPv4 part in capitals, with a port'],
];
